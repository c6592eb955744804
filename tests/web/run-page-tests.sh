#!/usr/bin/env bash
# The page in Debian's Chromium: brings build-web/ up to date as `make web`
# does, makes the reference pictures on the host and runs page_test.mjs.
# Skipped (exit 77) with the reason where a tool it needs is missing.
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
node "$tests_dir/page_test.mjs" --chromium "$chromium" --page "$source_dir/build-web/index.html" \
     --references "$work"
