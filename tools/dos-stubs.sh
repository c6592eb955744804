#!/usr/bin/env bash
# Assembles the DOS programs' code (formats/dos/*.asm) with nasm and writes
# the bytes as the table the editor keeps, formats/dos/stubs.h. Run it after
# changing a source; the tests assemble the sources again and compare, so
# the table is never trusted as it stands.
#   tools/dos-stubs.sh [OUTPUT]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-formats/dos/stubs.h}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

table() {  # NAME SOURCE
  nasm -f bin -o "$work/$1.bin" "formats/dos/$2"
  echo "inline constexpr uint8_t $1[] = {"
  od -An -v -tx1 -w12 "$work/$1.bin" | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1, /g; s/^/   /; s/, $/,/; s/^   0x/    0x/'
  echo "};"
}

{
  echo "// The DOS programs' code as nasm assembles formats/dos/show.asm and"
  echo "// scroll.asm (nasm -f bin). Made by tools/dos-stubs.sh; the tests"
  echo "// assemble the sources again and compare."
  echo "#pragma once"
  echo
  echo "#include <cstdint>"
  echo
  table kShowStub show.asm
  echo
  table kScrollStub scroll.asm
} > "$out"
