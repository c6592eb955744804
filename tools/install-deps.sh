#!/usr/bin/env bash
# Makes sure the Debian packages of the named groups are there, installing
# the missing ones with apt-get (as root, or through sudo); without either,
# prints the apt-get line to run and fails.
#
#   tools/install-deps.sh GROUP...
#
#   run     the compiler, CMake, make, pkg-config and the terminal library:
#           all that `make` and `make run` need
#   test    run, plus GoogleTest, Google Benchmark, libvterm, the VGA fonts, clang and its
#           sanitizer runtime (fuzzing), groff (the manual page check) and
#           the Debian packaging tools
#   window  the SDL window backend, the VGA fonts, its tests' X server, and
#           kitty, in which the terminal program is tried too
#   web     the browser backend: emscripten, node and npm, Chromium
#   deb     run, plus what `make deb` needs
#
# Package names follow the release (libclang-rt-dev, not a numbered one).
set -euo pipefail

declare -A groups=(
  [run]="cmake make g++ pkg-config libncurses-dev"
  [test]="libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang libclang-rt-dev groff-base dpkg-dev file console-data console-setup-linux"
  [window]="libsdl2-dev libxtst-dev console-data console-setup-linux xvfb xdotool imagemagick kitty"
  [web]="emscripten nodejs npm chromium python3"
  [deb]="dpkg-dev file"
)
# Groups that need another group's packages as well.
declare -A needs=([test]=run [window]=run [web]=run [deb]=run)

[ $# -gt 0 ] || set -- run
packages=()
for group in "$@"; do
  if [ -z "${groups[$group]+set}" ]; then
    echo "install-deps: unknown group '$group' (run, test, window, web, deb)" >&2
    exit 2
  fi
  [ -n "${needs[$group]+set}" ] && packages+=(${groups[${needs[$group]}]})
  packages+=(${groups[$group]})
done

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
  apt_get=(apt-get)
elif command -v sudo >/dev/null 2>&1; then
  apt_get=(sudo apt-get)
else
  echo "Please install these Debian packages as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${apt_get[@]}" update -qq
"${apt_get[@]}" install -y -qq "${missing[@]}"
