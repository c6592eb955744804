#!/usr/bin/env bash
# Makes sure the Debian packages of the named groups are there, installing
# the missing ones with apt-get (as root, or through sudo) without asking a
# question; without root or sudo, prints the apt-get line to run and fails.
#
#   tools/install-deps.sh GROUP...
#
# A group is what one target needs, and no more; a group that builds on
# another names it in `needs`.
#
#   run          the compiler, CMake, make, pkg-config, the terminal
#                library and the VGA BIOS image whose fonts are made into
#                tables while building: all that `make` and `make run` need
#   window       the window program: SDL2
#   window-test  the window's tests: an X server and its core fonts (SDL's
#                message box draws with them), xdotool, ImageMagick, and
#                kitty, in which the terminal program is tried too
#   web          the page: emscripten; python3 serves it
#   web-test     the page's tests: the browsers (Chromium with its setuid
#                sandbox, for users without user namespaces), node and npm
#   test         the unit tests and the fuzzers: GoogleTest, Google
#                Benchmark, libvterm, clang and its sanitizer runtime, groff
#                (the manual page check), the desktop file and AppStream
#                checkers and lintian (the packages' check), the art
#                scene's viewer with the PNG library that reads its pictures,
#                and the readers the art files are checked by: nasm, Free
#                Pascal, bwbasic, DOSBox, ImageMagick and Pillow
#   deb          `make deb`: the packaging tools (and the window program's build)
#
# Package names follow the release (libclang-rt-dev, not a numbered one).
set -euo pipefail

declare -A groups=(
  [run]="cmake make g++ pkg-config libncurses-dev vgabios"
  [window]="libsdl2-dev"
  [window-test]="xvfb xfonts-base xdotool imagemagick libxtst-dev kitty"
  [web]="emscripten python3"
  [web-test]="nodejs npm chromium chromium-sandbox firefox-esr"
  [test]="libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev ncurses-term clang libclang-rt-dev groff-base dpkg-dev file desktop-file-utils appstream lintian qemu-system-x86 linux-image-amd64 ansilove libpng-dev nasm fp-compiler bwbasic dosbox imagemagick python3-pil kbd"
  [deb]="dpkg-dev file"
)
# The groups each group builds on.
declare -A needs=(
  [window]="run" [window-test]="window"
  [web]="run" [web-test]="web" [test]="run" [deb]="window"
)

[ $# -gt 0 ] || set -- run

# The group, the groups it builds on and theirs, each once.
wanted=()
want() {
  [[ " ${wanted[*]} " == *" $1 "* ]] && return
  wanted+=("$1")
  local base
  for base in ${needs[$1]-}; do want "$base"; done
}
for group in "$@"; do
  if [ -z "${groups[$group]+set}" ]; then
    echo "install-deps: unknown group '$group' (run, window, window-test, web, web-test, test, deb)" >&2
    exit 2
  fi
  want "$group"
done
packages=()
for group in "${wanted[@]}"; do packages+=(${groups[$group]}); done

# Tools that may come from elsewhere than Debian (node's own packages bring
# npm): their command on the PATH is as good as the package.
declare -A commands=([nodejs]=node [npm]=npm [chromium]=chromium [emscripten]=emcc)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ||
    { [ -n "${commands[$1]+set}" ] && command -v "${commands[$1]}" >/dev/null; }
}

missing=()
for package in "${packages[@]}"; do
  if ! installed "$package"; then
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=(env)
elif command -v sudo >/dev/null 2>&1; then
  # sudo resets the environment, so the frontend is passed on the command.
  as_root=(sudo env)
else
  echo "Please install these Debian packages as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
# Nothing asks: debconf takes each question's default (keyboard-configuration's
# layout among them), and a changed configuration file of the system's own
# is kept. Another apt or dpkg at work (a busy machine) is waited for
# rather than failed on.
apt_get=("${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get -o Dpkg::Options::=--force-confdef
         -o Dpkg::Options::=--force-confold -o DPkg::Lock::Timeout=600)
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq --no-install-recommends "${missing[@]}"
