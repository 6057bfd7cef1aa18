#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test headless:
#  1. the whole project (window, printing, calculation) and its tests;
#  2. the same under AddressSanitizer and UndefinedBehaviorSanitizer;
#  3. short libFuzzer runs over number parsing, input completion and the
#     whole command line of quarnel-calc, from the build of step 2;
#  4. the Debian package, made from the build of step 1, with its checks.
# Before building, it checks that the C++ sources are formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Each ctest run below adds its line of passed, failed and skipped tests.
QUARNEL_TEST_TALLY=$(mktemp)
export QUARNEL_TEST_TALLY
trap 'rm -f "$QUARNEL_TEST_TALLY"' EXIT
# A compiler cache, when there is one, makes the two builds below cheaper
# on a machine that has built the project before.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi

echo "== formatting"
# Every C++ file as the checked-in .clang-format writes it.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Options are given explicitly: a build folder configured by the window's
# command (tests off) is reconfigured here, not reused as it is. A warning in
# the project's own code fails the build. The build has Debian's compiler and
# linker flags with every hardening feature, as the package has, so that the
# package step below reuses it instead of compiling the program again. Both
# builds compile each folder's files in batches (a unity build: the headers of
# Qt, GoogleTest and the JSON library are read once per batch), and the tests
# carry line tables, not full debug information.
echo "== build and test"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" -DQUARNEL_BUILD_GUI=ON \
  -DQUARNEL_BUILD_TESTS=ON -DQUARNEL_BUILD_BENCH=ON -DQUARNEL_SANITIZE=OFF -DQUARNEL_BUILD_FUZZ=OFF \
  -DQUARNEL_WERROR=ON -DCMAKE_UNITY_BUILD=ON -DQUARNEL_TEST_COMPILE_OPTIONS=-g1
cmake --build build -j "$jobs"
# A failed or a skipped test stops the script (scripts/run_ctest.sh).
bash scripts/run_ctest.sh main build -j "$jobs"

# One clang build serves the sanitizer tests and the fuzz targets: every
# library is built once with AddressSanitizer, UBSan and libFuzzer's
# coverage. -O1 keeps the long analysis tests from running for minutes;
# assertions stay on. Line tables are all that the sanitizers' reports need;
# the tests' own code is compiled without optimisation, which halves its
# compile time and leaves the work of the tests, in the libraries, at -O1.
echo "== sanitizers (address, undefined)"
CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" -DQUARNEL_SANITIZE=ON -DQUARNEL_BUILD_FUZZ=ON -DQUARNEL_BUILD_GUI=ON \
  -DQUARNEL_BUILD_TESTS=ON -DQUARNEL_BUILD_BENCH=OFF -DQUARNEL_WERROR=ON -DQUARNEL_TEST_COMPILE_OPTIONS=-O0
cmake --build build-asan -j "$jobs"
# Each test runs once. Leaks are checked on the calculation; Qt and
# fontconfig keep caches alive until exit, so the window's tests run
# without the leak check.
leak_checked='core|cli|analysis'
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  bash scripts/run_ctest.sh asan-leaks build-asan -j "$jobs" -L "$leak_checked"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  bash scripts/run_ctest.sh asan build-asan -j "$jobs" -LE "$leak_checked"

# The three targets run side by side, each for the same time; each one's
# last lines are shown, and a crash in any stops the script.
echo "== fuzzing"
fuzz_targets=(parse_number_fuzz completion_fuzz calc_command_fuzz)
fuzz_pids=()
for target in "${fuzz_targets[@]}"; do
  mkdir -p "build-asan/corpus/$target"
  dict=()
  if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi
  "build-asan/fuzz/$target" -max_total_time="${QUARNEL_FUZZ_SECONDS:-20}" "${dict[@]}" \
    "build-asan/corpus/$target" fuzz/seeds/$target >"build-asan/$target.log" 2>&1 &
  fuzz_pids+=($!)
done
fuzz_failed=0
for i in "${!fuzz_targets[@]}"; do
  target=${fuzz_targets[$i]}
  if ! wait "${fuzz_pids[$i]}"; then fuzz_failed=1; fi
  echo "$target:"
  tail -n 2 "build-asan/$target.log"
done
if [ "$fuzz_failed" -ne 0 ]; then
  echo "fuzzing: a target failed (its log is in build-asan/)"
  exit 1
fi
echo "fuzzing: no crash"

bash scripts/package_test.sh build

# Every step above stops the script on a failure or a skipped test, so
# reaching here means all passed; the counts are the test runs that did.
awk '{ p += $2; f += $4; s += $6 } END { printf "all: %d passed, %d failed, %d skipped\n", p, f, s }' \
  "$QUARNEL_TEST_TALLY"
