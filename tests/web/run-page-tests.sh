#!/usr/bin/env bash
# The page in Debian's Chromium and Firefox: brings build-web/ up to date as
# `make web` does, makes the reference pictures on the host and runs
# page_test.mjs and page_files_test.mjs in each, and page_touch_test.mjs in
# Chromium. Skipped (exit 77) with the reason where a tool it needs is
# missing; where only one browser is, the tests run in it and the result is
# still a skip, so that the missing one shows.
#   run-page-tests.sh SOURCE_DIR HOST_FONTGEN REFERENCE_TOOL
set -euo pipefail
source_dir=$1
fontgen=$2
reference_tool=$3

skip() { echo "SKIPPED: $*"; exit 77; }
# shellcheck source=page-setup.sh
source "$source_dir/tests/web/page-setup.sh"

bash "$source_dir/web/build.sh" "$source_dir" "$source_dir/build-web" "$fontgen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$reference_tool" "$work"
browsers=()
[ -n "$chromium" ] && browsers+=(--chromium "$chromium")
[ -n "$firefox" ] && browsers+=(--firefox "$firefox")
node "$tests_dir/page_test.mjs" "${browsers[@]}" --page "$source_dir/build-web/index.html" --references "$work"
node "$tests_dir/page_files_test.mjs" "${browsers[@]}" --page "$source_dir/build-web/index.html"
# Phones and tablets: Chromium's touch emulation and device metrics.
[ -z "$chromium" ] || node "$tests_dir/page_touch_test.mjs" --chromium "$chromium" --page "$source_dir/build-web/index.html"
[ -n "$chromium" ] || skip "$chromium_missing; the page passed in Firefox"
[ -n "$firefox" ] || skip "$firefox_missing; the page passed in Chromium"
