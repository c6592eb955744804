#!/usr/bin/env bash
# The page in Debian's Chromium: brings build-web/ up to date as `make web`
# does, makes the reference pictures on the host and runs page_test.mjs.
# Skipped (exit 77) with the reason where a tool it needs is missing.
#   run-page-tests.sh SOURCE_DIR HOST_FONTGEN REFERENCE_TOOL
set -euo pipefail
source_dir=$1
fontgen=$2
reference_tool=$3
tests_dir="$source_dir/tests/web"

skip() { echo "SKIPPED: $*"; exit 77; }
command -v emcmake >/dev/null || skip "emscripten is not installed (apt-get install emscripten)"
chromium=$(command -v chromium || true)
[ -n "$chromium" ] || skip "Chromium is not installed (apt-get install chromium)"
command -v node >/dev/null && command -v npm >/dev/null || skip "node and npm are not installed (apt-get install nodejs npm)"

# puppeteer-core only: the browser is Debian's, never a download.
if [ ! -f "$tests_dir/node_modules/.package-lock.json" ] ||
   [ "$tests_dir/package-lock.json" -nt "$tests_dir/node_modules/.package-lock.json" ]; then
  (cd "$tests_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
    skip "npm could not install puppeteer-core from the registry"
fi

bash "$source_dir/web/build.sh" "$source_dir" "$source_dir/build-web" "$fontgen"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$reference_tool" "$work"
node "$tests_dir/page_test.mjs" --chromium "$chromium" --page "$source_dir/build-web/index.html" \
     --references "$work"
