#!/usr/bin/env bash
# `make install` and `make uninstall`:
#
#   tools/install-tree.sh build BUILD_DIR TARGET       before installing into TARGET
#   tools/install-tree.sh install BUILD_DIR PREFIX [DESTDIR]
#   tools/install-tree.sh uninstall BUILD_DIR
#
# build says so and stops when TARGET is not writable (root is needed);
# otherwise it builds the programs as the owner of the tree, never as root,
# so that the build tree holds no file a later build as the user cannot
# replace. install installs a built tree and keeps the list of the files it
# wrote, and of the folders it made for them, in the build tree, owned by
# the tree's owner; uninstall removes exactly those and nothing else.
set -euo pipefail
action=$1
build=$2
cmake_manifest=$build/install_manifest.txt  # CMake's own list, without DESTDIR
manifest=$build/install_files.txt          # the files installed, DESTDIR and all
made_dirs=$build/install_dirs.txt          # the folders that did not exist before

# The make target the messages name: build and install are both make install.
target_name=install
[ "$action" = uninstall ] && target_name=uninstall

fail() { echo "make $target_name: $*" >&2; exit 1; }

# The nearest existing folder of a path, which is where it would be made.
existing_parent() {
  local path=$1
  while [ ! -e "$path" ]; do path=$(dirname "$path"); done
  printf '%s\n' "$path"
}

need_root_for() {
  local where
  where=$(existing_parent "$1")
  if [ ! -w "$where" ]; then
    fail "$1 is not writable by $(id -un): this needs root (sudo make $target_name)"
  fi
}

# Runs the command as the owner of the source tree when root runs this for
# someone else's tree (sudo make install), else as is.
as_tree_owner() {
  local owner
  owner=$(stat -c %U .)
  if [ "$(id -u)" -eq 0 ] && [ "$owner" != root ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

give_to_tree_owner() {
  [ "$(id -u)" -eq 0 ] && chown "$(stat -c %u:%g .)" "$@"
  return 0
}

build_tree() {
  local target=$1 owner
  need_root_for "$target"
  owner=$(stat -c %U .)
  if [ -d "$build" ] && [ -n "$(find "$build" ! -user "$owner" -print -quit)" ]; then
    fail "$build holds files that $owner does not own (an earlier install built as root?): sudo chown -R $owner: $build"
  fi
  # The packages are installed first, as whoever runs this, so that the
  # build as the tree's owner finds nothing to install (and asks for no
  # password).
  bash tools/install-deps.sh run
  as_tree_owner make --no-print-directory build BUILD="$build"
}

install_tree() {
  local prefix=$1 destdir=${2:-}
  need_root_for "$destdir$prefix"
  trap 'give_to_tree_owner "$cmake_manifest" "$manifest"* "$made_dirs"* 2>/dev/null' EXIT
  # A dry run into a scratch folder names every folder the install makes;
  # those missing now are the ones uninstall may take away again.
  local scratch
  scratch=$(mktemp -d)
  DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null
  : >"$made_dirs.new"
  (cd "$scratch" && find . -mindepth 1 -type d | sed 's|^\.||') | while read -r folder; do
    [ -e "$destdir$folder" ] || printf '%s\n' "$destdir$folder" >>"$made_dirs.new"
  done
  rm -rf "$scratch"
  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
  # CMake lists the files as under PREFIX alone; removing those would touch
  # the system's own files when DESTDIR was set.
  sed "s|^|$destdir|" "$cmake_manifest" >"$manifest.new"
  mv "$manifest.new" "$manifest"
  mv "$made_dirs.new" "$made_dirs"
}

uninstall_tree() {
  [ -f "$manifest" ] || fail "nothing to remove: $manifest is missing (no make install from this tree)"
  local file
  while read -r file || [ -n "$file" ]; do
    [ -e "$file" ] || [ -L "$file" ] || continue
    need_root_for "$(dirname "$file")"
    rm -f -- "$file"
    echo "-- Removed: $file"
  done <"$manifest"
  # The deepest folders first; a folder something else has put a file in
  # since stays.
  if [ -f "$made_dirs" ]; then
    sort -r "$made_dirs" | while read -r folder || [ -n "$folder" ]; do
      [ -d "$folder" ] && rmdir --ignore-fail-on-non-empty -- "$folder"
    done
  fi
  rm -f -- "$manifest" "$made_dirs" "$cmake_manifest"
}

case $action in
  build) build_tree "$3" ;;
  install) install_tree "$3" "${4:-}" ;;
  uninstall) uninstall_tree ;;
  *) fail "unknown action (build, install, uninstall)" ;;
esac
