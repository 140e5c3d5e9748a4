#!/usr/bin/env bash
# Checks the include directions of the layout (README, "Where things live") and fails, naming
# each offending line, when a file breaks one:
#   core/          includes the C++ standard library and core/ only: no toolkit, no system header
#                  (tidra-cli's command line in core/app/cli.cpp takes CLI11, header-only)
#   backends/X/    includes core/ and itself, never another backend or a front-end
#   ui/X/          includes core/ and itself, never a backend or another front-end
#   Qt             appears under ui/qt/ only, and in its tests
#   Windows' own headers (<windows.h> and the like) appear under win32/ folders only: the Win32
#                  backend, its front-end, the Windows programs and their tests
#   tests/         is included by tests only; benchmarks and fuzzers take their fixtures from testing/
# and when the project's own code names something that <windows.h> defines as a macro.
# Run from anywhere; the test command runs it as the CTest test "layout".
set -euo pipefail
cd "$(dirname "$0")/.."

failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}

# The headers of the C++ standard library, and libstdc++'s policy-based trees (the order-statistics
# tree of the registry's keys).
standard='algorithm|any|array|atomic|bit|bitset|cassert|cctype|cerrno|cfloat|charconv|chrono|cinttypes|climits|clocale|cmath|compare|concepts|cstddef|cstdint|cstdio|cstdlib|cstring|ctime|cuchar|cwchar|cwctype|deque|exception|execution|filesystem|format|forward_list|fstream|functional|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|limits|list|locale|map|memory|memory_resource|mutex|new|numbers|numeric|optional|ostream|queue|random|ranges|ratio|regex|set|source_location|span|sstream|stack|stdexcept|streambuf|string|string_view|system_error|thread|tuple|type_traits|typeindex|typeinfo|unordered_map|unordered_set|utility|valarray|variant|vector|version|ext/pb_ds/[a-z_/]*\.hpp'

# Every include of the tree's own sources, as "file:line:target" with the brackets kept.
includes() {
  find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0 2>/dev/null |
    xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include' |
    sed -E 's/^([^:]*:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*/\1:/'
}

while IFS=: read -r file line target; do
  case $file:$target in
    # tidra-cli's command line: CLI11, header-only and plain standard C++, for both systems.
    core/app/cli.cpp:\<CLI/CLI.hpp\>) continue ;;
  esac
  case $target in
    \"core/*) ;;
    \<*) [[ $target =~ ^\<($standard)\>$ ]] || fail "$file:$line" "core includes $target, which is no part of the C++ standard library" ;;
    *) fail "$file:$line" "core includes $target, which lies outside core/" ;;
  esac
done < <(includes core)

for side in backends ui; do
  for folder in "$side"/*/; do
    [ -d "$folder" ] || continue
    own=${folder%/}
    while IFS=: read -r file line target; do
      case $target in
        \"core/*|\"$own/*|\<*) ;;
        *) fail "$file:$line" "$own includes $target: a backend or a front-end includes core/ and itself only" ;;
      esac
    done < <(includes "$own")
  done
done

while IFS=: read -r file line target; do
  case $file in ui/qt/*|tests/ui/qt/*) continue ;; esac
  [[ $target =~ ^\<Q[A-Za-z]*(/|\>) ]] && fail "$file:$line" "Qt ($target) outside ui/qt/ and its tests"
done < <(includes core backends ui programs testing tests bench fuzz)

while IFS=: read -r file line target; do
  case $file in backends/win32/*|ui/win32/*|tests/backends/win32/*|tests/ui/win32/*|programs/*/win32_*) continue ;; esac
  [[ $target =~ ^\<(windows|winternl|winreg|winbase|winuser|wingdi|commctrl|shellapi|shlobj|sddl|ntdef)\.h\>$ ]] &&
    fail "$file:$line" "a Windows header ($target) outside the win32 folders"
done < <(includes core backends ui programs testing tests bench fuzz)

while IFS=: read -r file line target; do
  [[ $target == \"tests/* ]] && fail "$file:$line" "$target is included outside tests/"
done < <(includes core backends ui programs testing bench fuzz)

# Names that <windows.h> defines as macros, used as names of the project's own.
macros='CopyFile|CreateDirectory|CreateEvent|CreateFile|CreateFont|CreateMutex|CreateProcess|CreateWindow|DeleteFile|DrawText|FindResource|GetClassName|GetCommandLine|GetCurrentDirectory|GetEnvironmentVariable|GetMessage|GetModuleFileName|GetObject|GetUserName|GetWindowText|GetWindowsDirectory|LoadImage|LoadLibrary|LoadString|MessageBox|MoveFile|PostMessage|RegDeleteKey|RegOpenKey|RemoveDirectory|SendMessage|SetWindowText|TextOut|Yield'
while IFS=: read -r file line text; do
  fail "$file:$line" "a name that <windows.h> defines as a macro: ${text#"${text%%[![:space:]]*}"}"
done < <(find core backends ui programs testing -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
           xargs -0 -r grep -HnE "\\b($macros)[[:space:]]*\\(" || true)

if ((failures)); then
  echo "check-layout: $failures violation(s)" >&2
  exit 1
fi
echo "check-layout: the layout holds"
