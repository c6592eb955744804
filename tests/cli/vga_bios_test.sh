#!/usr/bin/env bash
# The VGA BIOS image gone after configuring: a scratch tree configured with
# VELLUMARK_VGA_BIOS naming a copy, the copy deleted; then both the build
# and a configure run again must stop with the one line that names the image
# and the package, not make's "No rule to make target".
#   vga_bios_test.sh SOURCE_DIR VGA_BIOS
set -euo pipefail
source_dir=$1
image=$2

fail() { echo "FAILED: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# CMake wraps its messages; the words are compared with the breaks undone.
expect_the_line() {
  local what=$1 copy=$2 status=0
  shift 2
  "$@" >"$scratch/log" 2>&1 || status=$?
  local said
  said=$(tr -s ' \n' '  ' <"$scratch/log")
  [ $status -ne 0 ] || { cat "$scratch/log"; fail "$what succeeded without the image"; }
  [[ $said == *"The VGA's fonts come from $copy, which is gone: install the Debian package vgabios"* ]] ||
    { cat "$scratch/log"; fail "$what did not name the image and the package"; }
  [[ $said != *"No rule to make target"* ]] || { cat "$scratch/log"; fail "$what gave make's line"; }
  echo "$what: $(grep -A2 'CMake Error' "$scratch/log" | tail -n 2 | tr -s ' \n' '  ')"
}

# A tree configured with a copy of the image, the copy then deleted.
configure_then_delete() {
  local tree=$1 copy=$1.bin
  cp "$image" "$copy"
  cmake -S "$source_dir" -B "$tree" --log-level=WARNING -DVELLUMARK_VGA_BIOS="$copy" >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "the first configure"; }
  rm "$copy"
}

configure_then_delete "$scratch/configured"
expect_the_line "configured again" "$scratch/configured.bin" cmake -S "$source_dir" -B "$scratch/configured" \
  --log-level=WARNING
configure_then_delete "$scratch/built"
expect_the_line "built" "$scratch/built.bin" cmake --build "$scratch/built" --target vellumark
