# The set-up the page's tests and its benchmark share, sourced by both once
# they have set source_dir and defined skip: the tools the page needs, and
# puppeteer-core from the npm registry. Sets tests_dir, chromium and firefox
# (empty where that browser is not installed or cannot start, with the reason
# in chromium_missing or firefox_missing; skip when neither can).
# shellcheck shell=bash
tests_dir="${source_dir:?}/tests/web"

command -v emcmake >/dev/null || skip "emscripten is not installed (apt-get install emscripten)"
chromium=$(command -v chromium || true)
firefox=$(command -v firefox-esr || command -v firefox || true)
# Why a browser is not used, for the skip that names it.
chromium_missing="Chromium is not installed (apt-get install chromium)"
firefox_missing="Firefox is not installed (apt-get install firefox-esr)"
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

# A browser that is installed may still be unable to start here (Chromium's
# sandbox needs user namespaces or its setuid helper, which a chroot or a
# locked-down container may lack): each is started once, and one that cannot
# start is left out with its reason.
if [ -n "$chromium" ] && ! reason=$(node "$tests_dir/browser_probe.mjs" chromium "$chromium"); then
  chromium=
  chromium_missing="Chromium cannot start here: $reason"
fi
if [ -n "$firefox" ] && ! reason=$(node "$tests_dir/browser_probe.mjs" firefox "$firefox"); then
  firefox=
  firefox_missing="Firefox cannot start here: $reason"
fi
[ -n "$chromium" ] || [ -n "$firefox" ] || skip "$chromium_missing; $firefox_missing"
