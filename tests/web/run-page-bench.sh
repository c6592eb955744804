#!/usr/bin/env bash
# The page's figures for `make bench`: builds build-web/ as `make web` does
# and runs page_bench.mjs against its budgets. Where emscripten, Chromium or
# node is missing it says so and leaves the other benchmarks to run.
#   run-page-bench.sh SOURCE_DIR HOST_FONTGEN
set -euo pipefail
source_dir=$1
fontgen=$2
tests_dir="$source_dir/tests/web"

skip() { echo "The page's benchmark is skipped: $*"; exit 0; }
command -v emcmake >/dev/null || skip "emscripten is not installed"
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || skip "Chromium is not installed"
command -v node >/dev/null && command -v npm >/dev/null || skip "node and npm are not installed"
if [ ! -f "$tests_dir/node_modules/.package-lock.json" ] ||
   [ "$tests_dir/package-lock.json" -nt "$tests_dir/node_modules/.package-lock.json" ]; then
  (cd "$tests_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
    skip "npm could not install puppeteer-core from the registry"
fi
bash "$source_dir/web/build.sh" "$source_dir" "$source_dir/build-web" "$fontgen" >/dev/null
node "$tests_dir/page_bench.mjs" --chromium "$chromium" --page "$source_dir/build-web/index.html" \
     --script "$source_dir/build-web/web/vellumark.js" --check
