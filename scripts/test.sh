#!/usr/bin/env bash
# The whole test suite on a fresh Debian machine: installs what is missing, builds both systems'
# programs (build-windows/ first: the Linux suite tests tidra-cli.exe under Wine against tidra-cli),
# runs the Linux CTest; then the store and format tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), so that a bad read or undefined behaviour in the code
# that reads and writes the registry files and regedit files fails the run even where the plain
# build happens to survive it; then the Windows tests under Wine, in a scratch prefix inside
# build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build-windows.sh
cmake -S . -B build -DTIDRA_CROSS_TESTS=ON >/dev/null
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDRA_BUILD_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
sanitized_tests=(core/registry/tree_store_test core/registry/store_contract_test
                 core/registry/recording_store_test core/registry/keep_list_test core/registry/reg_import_test
                 backends/wine/wine_store_test)
cmake --build build-asan -j "$(nproc)" --target "${sanitized_tests[@]##*/}"
for test in "${sanitized_tests[@]}"; do
  echo "Under AddressSanitizer and UndefinedBehaviorSanitizer: $test"
  build-asan/tests/"$test" --gtest_brief=1
done

# The Windows programs' tests, under Wine.
ctest --test-dir build-windows --output-on-failure -j "$(nproc)" "$@"
