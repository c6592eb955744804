# The set-up the page's tests and its benchmark share, sourced by both once
# they have set source_dir and defined skip: the tools the page needs, and
# puppeteer-core from the npm registry. Sets tests_dir, chromium and firefox
# (empty where that browser is not installed; skip when neither is).
# shellcheck shell=bash
tests_dir="${source_dir:?}/tests/web"

command -v emcmake >/dev/null || skip "emscripten is not installed (apt-get install emscripten)"
chromium=$(command -v chromium || true)
firefox=$(command -v firefox-esr || command -v firefox || true)
if [ -z "$chromium" ] && [ -z "$firefox" ]; then
  skip "neither Chromium nor Firefox is installed (apt-get install chromium firefox-esr)"
fi
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  skip "node and npm are not installed (apt-get install nodejs npm)"
fi

# puppeteer-core only: the browsers are Debian's, never a download.
if [ ! -f "$tests_dir/node_modules/.package-lock.json" ] ||
   [ "$tests_dir/package-lock.json" -nt "$tests_dir/node_modules/.package-lock.json" ]; then
  (cd "$tests_dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
    skip "npm could not install puppeteer-core from the registry"
fi
