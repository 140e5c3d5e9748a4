#!/usr/bin/env bash
# Fails when the program links a Qt library: tidra-cli runs without a window and should start as
# fast as a plain program does. Usage: scripts/check-no-qt.sh build/tidra-cli
set -euo pipefail
program=${1:?usage: check-no-qt.sh PROGRAM}
libraries=$(ldd "$program")
if grep -i 'libQt' <<<"$libraries"; then
  echo "$program links Qt" >&2
  exit 1
fi
echo "$program links no Qt library"
