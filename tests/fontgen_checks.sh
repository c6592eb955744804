#!/usr/bin/env bash
# The font generator against spoilt copies of the VGA BIOS image: each must
# stop with one line saying what is wrong and write no tables, and the real
# image must give both of them.
#   fontgen_checks.sh FONTGEN VGABIOS.bin
set -euo pipefail
fontgen=$1
image=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Where each table starts: its blank glyph, then its smiling face.
offset_of() { LC_ALL=C grep -obUaP "$1" "$image" | head -n 1 | cut -d: -f1; }
at8=$(offset_of '\x00{8}\x7e\x81\xa5\x81\xbd\x99\x81\x7e')
at16=$(offset_of '\x00{18}\x7e\x81\xa5\x81\x81\xbd\x99\x81\x81\x7e')
if [ -z "$at8" ] || [ -z "$at16" ]; then
  echo "FAIL: $image holds no 8x8 or 8x16 table to spoil"
  exit 1
fi

# A copy of the image with COUNT bytes at OFFSET taken from FROM (an
# offset in the image) or, with FROM "zero", made blank.
spoilt() {
  local name=$1 offset=$2 count=$3 from=$4
  cp "$image" "$work/$name"
  if [ "$from" = zero ]; then
    head -c "$count" /dev/zero
  else
    tail -c "+$((from + 1))" "$image" | head -c "$count"
  fi | dd of="$work/$name" bs=1 seek="$offset" conv=notrunc status=none
  echo "$work/$name"
}

failures=0
expect_refusal() {
  local what=$1 input=$2 message=$3
  local errors status=0
  errors=$("$fontgen" "$work/out.cpp" "$input" 2>&1 >/dev/null) || status=$?
  if [ "$status" -eq 0 ]; then
    echo "FAIL $what: accepted"
    failures=$((failures + 1))
  elif [ "$(printf '%s\n' "$errors" | wc -l)" -ne 1 ] || [[ "$errors" != "fontgen: "*"$message"* ]]; then
    echo "FAIL $what: said \"$errors\", not one line with \"$message\""
    failures=$((failures + 1))
  elif [ -e "$work/out.cpp" ]; then
    echo "FAIL $what: refused, but wrote tables"
    failures=$((failures + 1))
  else
    echo "ok   $what: $errors"
  fi
  rm -f "$work/out.cpp"
}

head -c 8192 /dev/zero >"$work/blank.bin"
cat "$image" "$image" >"$work/twice.bin"
head -c "$((at16 + 100))" "$image" >"$work/short.bin"

expect_refusal "a missing image" "$work/none.bin" "cannot open"
expect_refusal "an image without tables" "$work/blank.bin" "no 8x16 character table"
expect_refusal "both tables twice" "$work/twice.bin" "2 places look like the 8x16 character table"
expect_refusal "an image that ends inside the 8x16 table" "$work/short.bin" \
  "the 8x16 character table at $(printf '%X' "$at16")h ends before its 256th glyph"
expect_refusal "8x8 B drawn as A" "$(spoilt b-as-a.bin $((at8 + 0x42 * 8)) 8 $((at8 + 0x41 * 8)))" \
  "the 8x8 font: glyphs 41h and 42h are the same picture"
expect_refusal "8x16 A blank" "$(spoilt blank-a.bin $((at16 + 0x41 * 16)) 16 zero)" \
  "the 8x16 font: glyph 41h is blank"
expect_refusal "8x16 space not blank" "$(spoilt inked-space.bin $((at16 + 0x20 * 16)) 16 $((at16 + 0x41 * 16)))" \
  "the 8x16 font: glyph 20h should be blank"

if "$fontgen" "$work/out.cpp" "$image" && grep -q 'kVgaFont8x16\[256\]\[16\]' "$work/out.cpp" &&
   grep -q 'kVgaFont8x8\[256\]\[8\]' "$work/out.cpp"; then
  echo "ok   the real image gives both tables"
else
  echo "FAIL the real image: no tables"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
