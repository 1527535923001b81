# configure_build_dir <build folder> [cmake arguments...]: the one configure of the build folder that
# scripts/build.sh, scripts/run.sh, scripts/test.sh and .ci/run share, so that switching between them
# rebuilds nothing.
configure_build_dir() {
  local build_dir=$1
  shift
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKIVRA_WERROR=ON -DKIVRA_BUILD_TESTS=ON "$@"
}
