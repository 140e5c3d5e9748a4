#!/usr/bin/env bash
# Plants each kind of wrong include in a copy of the sources and checks that check-layout.sh
# fails on it, naming the file; the copy as it is must pass. CTest runs it as "layout_check".
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tidra-layout-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r core platform backends ui programs testing tests bench fuzz "$scratch/"

failures=0
scripts/check-layout.sh "$scratch" >/dev/null 2>&1 || { echo "layout_check: the copy itself fails" >&2; exit 1; }

# file | the line planted in it
while IFS='|' read -r file planted; do
  [ -n "$file" ] || continue
  cp "$scratch/$file" "$scratch/$file.was"
  printf '%s\n' "$planted" >>"$scratch/$file"
  if output=$(scripts/check-layout.sh "$scratch" 2>&1); then
    echo "layout_check: passes $planted in $file" >&2
    failures=$((failures + 1))
  elif ! grep -qF "$file:" <<<"$output"; then
    echo "layout_check: fails on $planted in $file without naming it: $output" >&2
    failures=$((failures + 1))
  fi
  mv "$scratch/$file.was" "$scratch/$file"
done <<'CASES'
core/text/utf.cpp|#include "core/app/setup.h"
core/text/utf.cpp|#include "core/platform/system.h"
core/registry/cleanup.cpp|#include "core/settings/ini_file.h"
core/controls/canvas.h|#include "core/registry/store.h"
core/app/setup.cpp|#include "platform/posix/file_ops.h"
core/text/utf.cpp|#include <unistd.h>
core/app/setup.cpp|#include <CLI/CLI.hpp>
core/registry/store.h|#include <QString>
platform/posix/file_ops.cpp|#include <ncurses.h>
platform/posix/file_ops.cpp|#include "backends/win32/win32_system.h"
platform/posix/file_ops.cpp|#include <windows.h>
platform/posix/file_ops.cpp|#include <QString>
backends/win32/win32_system.cpp|#include <unicode/ucnv.h>
backends/win32/win32_system.cpp|#include <unistd.h>
ui/win32/main_window.cpp|#include "ui/qt/main_window.h"
ui/qt/main_window.cpp|#include "backends/wine/wine_server.h"
ui/qt/main_window.cpp|#include "platform/win32/win32_file_system.h"
platform/posix/file_ops.cpp|#include "backends/wine/wine_server.h"
backends/wine/wine_server.cpp|#include "platform/win32/win32_file_system.h"
backends/wine/wine_server.cpp|#include <unicode/ucnv.h>
platform/win32/win32_file_system.cpp|#include <unistd.h>
ui/qt/main_window.cpp|#include <CLI/CLI.hpp>
programs/tidra-cli/main.cpp|#include "tests/e2e/none.h"
programs/tidra-cli/main.cpp|#include <unicode/uchar.h>
testing/scratch_folder.h|#include <QString>
core/app/cli.cpp|#include <ncurses.h>
CASES

if ((failures)); then
  echo "layout_check: $failures planted include(s) not caught" >&2
  exit 1
fi
echo "layout_check: every planted include is caught"
