#!/usr/bin/env bash
# Checks the include directions of the layout (README, "Where things live") and fails, naming
# each offending line, when a file breaks one:
#   core/          includes the C++ standard library and core/ only: no toolkit, no system header;
#                  its folders in their order: text, then platform (the interfaces), then
#                  registry, settings and controls (none of which includes another), then app
#   platform/X/    includes core/ and itself only
#   backends/X/    includes core/, itself and its system's platform (wine: posix, win32: win32),
#                  never another backend or a front-end
#   ui/X/          includes core/, itself and its system's platform (qt: posix, win32: win32),
#                  never a backend or another front-end
#   each library outside the standard one only where it belongs:
#     POSIX and Linux headers  the POSIX platform, the Wine backend, the Linux programs, tests,
#                              fixtures, benchmarks
#     Windows' own headers     the win32 folders: the Windows platform, the Win32 backend, its
#                              front-end, the Windows programs and their tests
#     ICU                      the POSIX platform
#     Qt                       ui/qt/ and its tests
#     CLI11                    tidra-cli's command line, core/app/cli.cpp (header-only)
#     GoogleTest, benchmark    tests and fixtures; benchmarks
#   tests/         is included by tests only; benchmarks and fuzzers take their fixtures from testing/
# and when the project's own code names something that <windows.h> defines as a macro.
# Usage: check-layout.sh [ROOT] (the repository by default). The test command runs it as the
# CTest test "layout", and scripts/check-layout-test.sh plants each kind of wrong include in a
# copy to see it fail.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}

# The headers of the C++ standard library, and libstdc++'s policy-based trees (the order-statistics
# tree of the registry's keys).
standard='algorithm|any|array|atomic|bit|bitset|cassert|cctype|cerrno|cfloat|charconv|chrono|cinttypes|climits|clocale|cmath|compare|concepts|condition_variable|csignal|cstddef|cstdint|cstdio|cstdlib|cstring|ctime|cuchar|cwchar|cwctype|deque|exception|execution|filesystem|format|forward_list|fstream|functional|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|limits|list|locale|map|memory|memory_resource|mutex|new|numbers|numeric|optional|ostream|queue|random|ranges|ratio|regex|set|source_location|span|sstream|stack|stdexcept|streambuf|string|string_view|system_error|thread|tuple|type_traits|typeindex|typeinfo|unordered_map|unordered_set|utility|valarray|variant|vector|version|ext/pb_ds/[a-z_/]*\.hpp'
# The libraries outside it, by the headers that name them.
posix='unistd|fcntl|dirent|pwd|grp|signal|spawn|stdlib|malloc|poll|termios|libintl|langinfo|emmintrin|sys/[a-z_]+|linux/[a-z_]+'
windows='windows|winternl|winreg|winbase|winuser|wingdi|commctrl|shellapi|shlobj|sddl|ntdef'
icu='unicode/[a-z_0-9]+'
qt='Q[A-Za-z]*(/[A-Za-z]+)?'
cli11='CLI/CLI'
testing='gtest/gtest|gmock/gmock|benchmark/benchmark'

# Every include of the tree's own sources, as "file:line:target" with the brackets kept.
includes() {
  find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0 2>/dev/null |
    xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include' |
    sed -E 's/^([^:]*:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*/\1:/'
}

# The rank of a core folder, in $rank: a folder includes those of lower rank and itself only.
rank_of() {
  case $1 in
    text) rank=0 ;;
    platform) rank=1 ;;
    registry|settings|controls) rank=2 ;;
    app) rank=3 ;;
    *) rank=9 ;;
  esac
}

while IFS=: read -r file line target; do
  case $file:$target in
    core/app/cli.cpp:\<CLI/CLI.hpp\>) continue ;;
  esac
  case $target in
    \"core/*)
      layer=${file#core/}
      layer=${layer%%/*}
      used=${target#\"core/}
      used=${used%%/*}
      rank_of "$used"
      used_rank=$rank
      rank_of "$layer"
      if [ "$used" != "$layer" ] && ((used_rank >= rank)); then
        fail "$file:$line" "core/$layer includes $target: core/$used is no layer below it (text, platform, then registry, settings and controls, then app)"
      fi
      ;;
    \<*) [[ $target =~ ^\<($standard)\>$ ]] || fail "$file:$line" "core includes $target, which is no part of the C++ standard library" ;;
    *) fail "$file:$line" "core includes $target, which lies outside core/" ;;
  esac
done < <(includes core)

for folder in platform/*/; do
  [ -d "$folder" ] || continue
  own=${folder%/}
  while IFS=: read -r file line target; do
    case $target in
      \"core/*|\"$own/*|\<*) ;;
      *) fail "$file:$line" "$own includes $target: a platform includes core/ and itself only" ;;
    esac
  done < <(includes "$own")
done

# The platform that each backend and front-end runs on, in $system.
system_of() {
  case $1 in
    backends/wine|ui/qt) system=platform/posix ;;
    backends/win32|ui/win32) system=platform/win32 ;;
    *) system=none ;;
  esac
}

for side in backends ui; do
  for folder in "$side"/*/; do
    [ -d "$folder" ] || continue
    own=${folder%/}
    system_of "$own"
    while IFS=: read -r file line target; do
      case $target in
        \"core/*|\"$own/*|\"$system/*|\<*) ;;
        *) fail "$file:$line" "$own includes $target: a backend or a front-end includes core/, itself and $system only" ;;
      esac
    done < <(includes "$own")
  done
done

# What each folder outside core/ may include besides the standard library and the project's own,
# in $libraries.
allowed_libraries() {
  case $1 in
    platform/posix/*) libraries="$posix|$icu" ;;
    backends/wine/*) libraries=$posix ;;
    platform/win32/*|backends/win32/*|ui/win32/*|programs/*/win32_*) libraries=$windows ;;
    ui/qt/*) libraries=$qt ;;
    programs/*) libraries=$posix ;;
    tests/ui/qt/*) libraries="$posix|$testing|$qt" ;;
    tests/platform/win32/*|tests/backends/win32/*|tests/ui/win32/*) libraries="$windows|$testing" ;;
    tests/*|testing/*|bench/*) libraries="$posix|$testing" ;;
    *) libraries='' ;;
  esac
}

while IFS=: read -r file line target; do
  [[ $target == \<* ]] || continue
  [[ $target =~ ^\<($standard)\>$ ]] && continue
  allowed_libraries "$file"
  [ -n "$libraries" ] && [[ $target =~ ^\<($libraries)(\.h|\.hpp)?\>$ ]] && continue
  if [[ $target =~ ^\<($qt)\>$ ]]; then
    fail "$file:$line" "Qt ($target) outside ui/qt/ and its tests"
  elif [[ $target =~ ^\<($windows)\.h\>$ ]]; then
    fail "$file:$line" "a Windows header ($target) outside the win32 folders"
  elif [[ $target =~ ^\<($icu)\.h\>$ ]]; then
    fail "$file:$line" "ICU ($target) outside the POSIX platform"
  elif [[ $target =~ ^\<($cli11)\.hpp\>$ ]]; then
    fail "$file:$line" "CLI11 ($target) outside tidra-cli's command line"
  else
    fail "$file:$line" "$target is no library that this folder may use"
  fi
done < <(includes platform backends ui programs testing tests bench fuzz)

while IFS=: read -r file line target; do
  [[ $target == \"tests/* ]] && fail "$file:$line" "$target is included outside tests/"
done < <(includes core platform backends ui programs testing bench fuzz)

# Names that <windows.h> defines as macros, used as names of the project's own.
macros='CopyFile|CreateDirectory|CreateEvent|CreateFile|CreateFont|CreateMutex|CreateProcess|CreateWindow|DeleteFile|DrawText|FindResource|GetClassName|GetCommandLine|GetCurrentDirectory|GetEnvironmentVariable|GetMessage|GetModuleFileName|GetObject|GetUserName|GetWindowText|GetWindowsDirectory|LoadImage|LoadLibrary|LoadString|MessageBox|MoveFile|PostMessage|RegDeleteKey|RegOpenKey|RemoveDirectory|SendMessage|SetWindowText|TextOut|Yield'
while IFS=: read -r file line text; do
  fail "$file:$line" "a name that <windows.h> defines as a macro: ${text#"${text%%[![:space:]]*}"}"
done < <(find core platform backends ui programs testing -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
           xargs -0 -r grep -HnE "\\b($macros)[[:space:]]*\\(" || true)

if ((failures)); then
  echo "check-layout: $failures violation(s)" >&2
  exit 1
fi
echo "check-layout: the layout holds"
