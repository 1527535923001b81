# Configures and builds with sanitizers into a build folder of their own (Debug, -O1).
# Sourced by scripts/sanitize.sh and scripts/tsan.sh.
# Warnings are not errors here: the sanitizer build at -O1 brings false "maybe uninitialized" warnings.

# sanitizer_build <build dir> <sanitizers, as -fsanitize= takes them> [<target>...]; no target: all.
sanitizer_build() {
  local build_dir=$1 sanitizers=$2
  shift 2
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="-O1" -DCMAKE_CXX_FLAGS="-O1" -DKIVRA_SANITIZE="$sanitizers" \
    -DKIVRA_BUILD_BENCH=OFF -DKIVRA_WERROR=OFF
  if [ "$#" -gt 0 ]; then
    cmake --build "$build_dir" --parallel "$(nproc)" --target "$@"
  else
    cmake --build "$build_dir" --parallel "$(nproc)"
  fi
}
