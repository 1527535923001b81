# Configures and builds targets with one sanitizer into their own build folder.
# Sourced by scripts/asan.sh and scripts/tsan.sh.
# Warnings are not errors here: the sanitizer build at -O1 brings false "maybe uninitialized" warnings.

# sanitizer_build <build dir> <sanitizer: address|thread> <target>...
sanitizer_build() {
  local build_dir=$1 sanitizer=$2
  shift 2
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="-fsanitize=$sanitizer -fno-omit-frame-pointer -O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitizer -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$sanitizer \
    -DKIVRA_BUILD_BENCH=OFF -DKIVRA_WERROR=OFF
  cmake --build "$build_dir" --target "$@"
}
