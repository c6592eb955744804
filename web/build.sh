#!/usr/bin/env bash
# Builds the page with Debian's emscripten into BUILD_DIR/index.html, with
# the font generator the host tree built (the tables must come from the same
# program in both trees, and a WebAssembly generator would need node to run).
#   web/build.sh SOURCE_DIR BUILD_DIR HOST_FONTGEN
set -euo pipefail
source_dir=$1
build_dir=$2
fontgen=$(realpath "$3")

if ! command -v emcmake >/dev/null; then
  echo "make web needs Debian's emscripten: apt-get install emscripten" >&2
  exit 1
fi
# Debian's emscripten brings its libraries prebuilt in a frozen cache; a
# cache of one's own would have to be built, which it refuses to do.
unset EM_CACHE
# Its optimiser needs acorn, which Debian keeps among its node modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DVELLUMARK_HOST_FONTGEN="$fontgen" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-4}" --target vellumark_page
