#!/usr/bin/env bash
# The page's figures for `make bench`: builds build-web/ as `make web` does
# and runs page_bench.mjs against its budgets. Where emscripten, Chromium or
# node is missing it says so and leaves the other benchmarks to run.
#   run-page-bench.sh SOURCE_DIR HOST_FONTGEN
set -euo pipefail
source_dir=$1
fontgen=$2

skip() { echo "The page's benchmark is skipped: $*"; exit 0; }
# shellcheck source=page-setup.sh
source "$source_dir/tests/web/page-setup.sh"
[ -n "$chromium" ] || skip "$chromium_missing"

bash "$source_dir/web/build.sh" "$source_dir" "$source_dir/build-web" "$fontgen" >/dev/null
node "$tests_dir/page_bench.mjs" --chromium "$chromium" --page "$source_dir/build-web/index.html" \
     --script "$source_dir/build-web/web/vellumark.js" --check
