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
# replace.
#
# install runs CMake's install rules into a scratch folder, then copies what
# they made into DESTDIR/PREFIX itself, writing down each file as it goes:
# its path, its inode and its SHA-256, and every folder on its way with its
# inode and whether this install made it. uninstall removes a file only
# while it is still that file, reached through those same folders (never
# through a symbolic link put there since), and only below DESTDIR/PREFIX;
# a folder the install made goes once it is empty. Whatever has changed is
# kept and named. Installing again into the same place adds to the record.
#
# The record of root's install is kept in RECORDS (below), in a file and a
# folder that only root may write, so that root's uninstall never reads a
# list another user could have edited; the build tree keeps only which
# install it was. Another user's record is kept in the build tree, and root
# carries that one out with that user's rights alone.
set -euo pipefail
action=$1
build=$2
records=${VELLUMARK_INSTALL_RECORDS:-/var/lib/vellumark/installs}
user_record=$build/install_record.txt  # a user's install: the record itself
root_note=$build/install_root.txt      # root's install: the place it went to
kRecordHeader="vellumark install record 1"

# The make target the messages name: build and install are both make install.
target_name=install
[ "$action" = uninstall ] && target_name=uninstall

fail() { echo "make $target_name: $*" >&2; exit 1; }

# A user with no name (a uid without a passwd entry) is named by number.
name_of_uid() { getent passwd "$1" | cut -d: -f1 || true; }
user_called() {
  local name
  name=$(name_of_uid "$1")
  if [ -n "$name" ]; then printf '%s\n' "$name"; else printf 'uid %s\n' "$1"; fi
}

# Runs a command as the user UID (group GID), by name where the user has one.
as_user() {
  local uid=$1 gid=$2 name
  shift 2
  name=$(name_of_uid "$uid")
  if [ -n "$name" ]; then
    runuser -u "$name" -- "$@"
  else
    setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"
  fi
}

# Runs the command as the owner of the source tree when root runs this for
# someone else's tree (sudo make install), else as is.
as_tree_owner() {
  if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u .)" -ne 0 ]; then
    as_user "$(stat -c %u .)" "$(stat -c %g .)" "$@"
  else
    "$@"
  fi
}

give_to_tree_owner() {
  [ "$(id -u)" -eq 0 ] && chown "$(stat -c %u:%g .)" "$@"
  return 0
}

# ---- Paths ----

exists() { [ -e "$1" ] || [ -L "$1" ]; }

# The nearest existing folder of a path, which is where it would be made.
existing_parent() {
  local path=$1
  while ! exists "$path"; do path=$(dirname -- "$path"); done
  printf '%s\n' "$path"
}

need_root_for() {
  local where
  where=$(existing_parent "$1")
  if [ ! -w "$where" ]; then
    fail "$1 is not writable by $(user_called "$(id -u)"): this needs root (sudo make $target_name)"
  fi
}

# PREFIX and DESTDIR as given, checked: a line break or a tab would end a
# line or a field of the record, and . or .. would let a path leave the place it names.
checked_path() {
  local path=$1 what=$2
  [[ $path != *[$'\n\t']* ]] || fail "$what holds a line break or a tab"
  case "/$path/" in */./* | */../*) fail "$what holds . or .. as a folder: $path" ;; esac
  while [[ $path == */ && $path != / ]]; do path=${path%/}; done
  printf '%s\n' "$path"
}

inode_of() { stat -c %d:%i -- "$1"; }
sum_of() { sha256sum <"$1" | cut -d' ' -f1; }
record_key() { printf '%s' "$1" | sha256sum | cut -d' ' -f1; }
child_of() { if [ "$1" = / ]; then printf '/%s\n' "$2"; else printf '%s/%s\n' "$1" "$2"; fi; }
is_below() { [ "$1" = / ] || [[ $2 == "$1"/* ]]; }

# ---- The record ----
# A line of the header, then one line a folder or a file, the path last:
#   root TAB PATH            where the files went (DESTDIR and PREFIX)
#   destdir TAB PATH         DESTDIR, empty without
#   top TAB INODE TAB PATH   the folder that existed, where every walk begins
#   dir TAB INODE TAB made|found TAB PATH
#   file TAB INODE TAB SHA256 TAB PATH

declare -A dir_inode=() dir_made=() file_inode=() file_sum=()
dirs=() files=()
root='' destdir='' top='' top_inode=''
record='' scratch=''

note_dir() {
  local path=$1 inode=$2 made=$3
  [ -n "${dir_inode[$path]+set}" ] || dirs+=("$path")
  # A folder this install made stays its own while it is the same folder.
  if [ "${dir_inode[$path]:-}" = "$inode" ] && [ "${dir_made[$path]:-}" = made ]; then made=made; fi
  dir_inode[$path]=$inode
  dir_made[$path]=$made
}

note_file() {
  [ -n "${file_inode[$1]+set}" ] || files+=("$1")
  file_inode[$1]=$2
  file_sum[$1]=$3
}

read_record() {
  local file=$1 kind a b path line
  IFS= read -r line <"$file" || true
  [ "$line" = "$kRecordHeader" ] || fail "$file is not a record of make install"
  while IFS=$'\t' read -r kind a b path; do
    case $kind in
      root) root=$a ;;
      destdir) destdir=${a:-} ;;
      top) top_inode=$a top=$b ;;
      dir) note_dir "$path" "$a" "$b" ;;
      file) note_file "$path" "$a" "$b" ;;
    esac
  done < <(tail -n +2 "$file")
}

write_record() {
  local file=$1 path
  {
    printf '%s\n' "$kRecordHeader"
    printf 'root\t%s\n' "$root"
    printf 'destdir\t%s\n' "$destdir"
    printf 'top\t%s\t%s\n' "$top_inode" "$top"
    for path in "${dirs[@]}"; do printf 'dir\t%s\t%s\t%s\n' "${dir_inode[$path]}" "${dir_made[$path]}" "$path"; done
    for path in "${files[@]}"; do printf 'file\t%s\t%s\t%s\n' "${file_inode[$path]}" "${file_sum[$path]}" "$path"; done
  } >"$file.new"
  chmod 644 "$file.new"
  mv -f -- "$file.new" "$file"
}

# Root's records: a folder of root's that no one else may write, a file each.
root_record_of() { printf '%s/%s.list\n' "$records" "$(record_key "$1")"; }

only_root_writes() {
  local path=$1
  [ ! -L "$path" ] && [ "$(stat -c %u -- "$path")" -eq 0 ] && [ $(("0$(stat -c %a -- "$path")" & 022)) -eq 0 ]
}

check_root_record() {
  local file=$1
  only_root_writes "$(dirname -- "$file")" && [ -f "$file" ] && only_root_writes "$file" ||
    fail "$file or its folder can be written by others than root: nothing is removed on its word"
}

make_records_folder() {
  mkdir -p -m 755 -- "$records"
  only_root_writes "$records" || fail "$records can be written by others than root"
}

# ---- install ----

install_tree() {
  local prefix destdir_given
  prefix=$(checked_path "$1" PREFIX)
  destdir_given=$(checked_path "${2:-}" DESTDIR)
  [[ $prefix == /* ]] || fail "PREFIX must be an absolute path, not $prefix"
  [ -z "$destdir_given" ] || [[ $destdir_given == /* ]] || destdir_given=$PWD/$destdir_given
  local here
  if [ "$prefix" = / ]; then here=${destdir_given:-/}; else here=$destdir_given$prefix; fi
  need_root_for "$here"
  [ "$(id -u)" -eq 0 ] || [ -w "$build" ] || fail "$build is not writable by $(user_called "$(id -u)"), who installs"
  if [ "$(id -u)" -eq 0 ]; then record=$(root_record_of "$here"); else record=$user_record; fi
  refuse_other_install "$here"
  [ -f "$record" ] && { [ "$(id -u)" -ne 0 ] || check_root_record "$record"; } && read_record "$record"
  [ -z "$root" ] || [ "$root" = "$here" ] || fail "$record is of an install into $root, not $here"
  root=$here destdir=$destdir_given

  scratch=$(mktemp -d)
  # The staging, and CMake's own list of it, go at the end.
  trap 'rm -rf "$scratch"; rm -f "$build/install_manifest.txt"' EXIT
  DESTDIR=$scratch/stage cmake --install "$build" --prefix "$prefix" >"$scratch/log" ||
    { cat "$scratch/log" >&2; fail "CMake's install rules failed"; }
  local staged=$scratch/stage$prefix
  [ "$prefix" = / ] && staged=$scratch/stage

  local new_top
  new_top=$(existing_parent "$root")
  [ -d "$new_top" ] || fail "$new_top is not a folder"
  # The top may be reached through a symbolic link (DESTDIR's, PREFIX's):
  # it is known by the folder it leads to.
  if [ -z "$top" ]; then top=$new_top top_inode=$(stat -L -c %d:%i -- "$new_top"); fi

  # The folders from the existing one down to the root, and the staged
  # entries, checked before anything is written.
  local ways=() path
  path=$root
  while [ "$path" != "$new_top" ]; do ways=("$path" "${ways[@]}"); path=$(dirname -- "$path"); done
  local kinds=() rels=() kind rel
  while IFS=' ' read -r -d '' kind rel; do kinds+=("$kind") rels+=("$rel"); done \
    < <(cd "$staged" && find . -mindepth 1 -printf '%y %P\0')
  local i
  for path in "${ways[@]}"; do check_folder_place "$path"; done
  for i in "${!rels[@]}"; do
    path=$(child_of "$root" "${rels[$i]}")
    case ${kinds[$i]} in
      d) check_folder_place "$path" ;;
      f) check_file_place "$path" ;;
      *) fail "the install rules made ${rels[$i]}, which is neither a file nor a folder" ;;
    esac
  done

  [ "$(id -u)" -ne 0 ] || make_records_folder
  # Whatever happens from here on, the record names what was written.
  trap 'write_record "$record"; note_root_install; rm -rf "$scratch"; rm -f "$build/install_manifest.txt"' EXIT
  note_dir "$top" "$top_inode" found
  for path in "${ways[@]}"; do place_folder "$path"; done
  for i in "${!rels[@]}"; do
    path=$(child_of "$root" "${rels[$i]}")
    if [ "${kinds[$i]}" = d ]; then place_folder "$path"; else place_file "$staged/${rels[$i]}" "$path"; fi
  done
}

# Only one install from a tree is recorded at a time; installing again into
# the same place adds to it.
refuse_other_install() {
  local here=$1 other=''
  if [ -f "$user_record" ]; then
    other=$(sed -n '2s/^root\t//p' "$user_record")
    [ "$(id -u)" -ne 0 ] && [ "$other" = "$here" ] && return
  elif [ -f "$root_note" ]; then
    other=$(head -n 1 "$root_note")
    [ -f "$(root_record_of "$other")" ] || return 0
    [ "$(id -u)" -eq 0 ] && [ "$other" = "$here" ] && return
  else
    return 0
  fi
  fail "the install into $other from this tree is still recorded: make uninstall first"
}

check_folder_place() {
  if [ -L "$1" ]; then
    fail "$1 is a symbolic link: make install writes only into real folders"
  elif exists "$1" && [ ! -d "$1" ]; then
    fail "$1 is in the way of a folder make install makes"
  fi
}

check_file_place() {
  if [ -d "$1" ] && [ ! -L "$1" ]; then
    fail "$1 is a folder where make install puts a file"
  elif exists "$1" && [ ! -f "$1" ] && [ ! -L "$1" ]; then
    fail "$1 is in the way of a file make install puts there"
  fi
}

place_folder() {
  if exists "$1"; then
    note_dir "$1" "$(inode_of "$1")" found
  else
    mkdir -m 755 -- "$1"
    note_dir "$1" "$(inode_of "$1")" made
  fi
}

# Written beside its place and renamed into it, so that a symbolic link
# there is replaced rather than written through.
place_file() {
  local from=$1 path=$2 temporary
  temporary=$(mktemp -p "$(dirname -- "$path")" ".vellumark-install.XXXXXX")
  cp --preserve=mode,timestamps -- "$from" "$temporary" && mv -fT -- "$temporary" "$path" ||
    { rm -f -- "$temporary"; fail "could not write $path"; }
  note_file "$path" "$(inode_of "$path")" "$(sum_of "$path")"
  echo "-- Installing: $path"
}

note_root_install() {
  [ "$(id -u)" -eq 0 ] || return 0
  printf '%s\n' "$root" >"$root_note"
  give_to_tree_owner "$root_note"
}

# ---- uninstall ----

uninstall_tree() {
  local record
  if [ -f "$user_record" ]; then
    record=$user_record
    local owner
    owner=$(stat -c %u -- "$record")
    if [ "$(id -u)" -eq 0 ] && [ "$owner" -ne 0 ]; then
      # A user's record is carried out with that user's rights alone.
      as_user "$owner" "$(stat -c %g -- "$record")" bash "$0" uninstall "$build"
      return
    fi
    [ "$owner" -eq "$(id -u)" ] || fail "$record is $(user_called "$owner")'s: make uninstall as that user"
    read_record "$record"
  elif [ -f "$root_note" ]; then
    local place
    place=$(head -n 1 "$root_note")
    record=$(root_record_of "$place")
    [ -f "$record" ] || fail "nothing to remove: no install into $place is recorded ($record is missing)"
    [ "$(id -u)" -eq 0 ] || fail "the install into $place was root's: this needs root (sudo make uninstall)"
    check_root_record "$record"
    read_record "$record"
    [ "$root" = "$place" ] || fail "$record is of an install into $root, not $place"
  else
    fail "nothing to remove: no make install from this tree is recorded in $build"
  fi
  [ -n "$root" ] && [ -n "$top" ] || fail "$record names no place"

  local report
  report=$(cd / && remove_below_top)
  [ -z "$report" ] || printf '%s\n' "$report"
  rm -f -- "$record" "$root_note"
  local kept
  kept=$(grep -c '^-- Kept' <<<"$report" || true)
  [ "$kept" -eq 0 ] || echo "-- Kept $kept of what make install made: it changed since, or holds something else"
}

# The recorded folders and files by the folder they are in.
declare -A folders_in=() files_in=()
sort_by_folder() {
  local path
  for path in "${dirs[@]}"; do
    [ "$path" = "$top" ] || folders_in[$(dirname -- "$path")]+="$path"$'\n'
  done
  for path in "${files[@]}"; do files_in[$(dirname -- "$path")]+="$path"$'\n'; done
}

# Run in a subshell: the record's tree walked from the top, entering one
# folder at a time and only one the install wrote down (same inode, not a
# symbolic link), so that nothing is reached through a link or a folder put
# in place of one since; what it removes is named relative to the folder it
# is in. Files first, then the folders the install made, once empty.
remove_below_top() {
  sort_by_folder
  cd -P -- "$top" 2>/dev/null && [ "$(inode_of .)" = "$top_inode" ] ||
    { echo "-- Kept: everything, since $top is not the folder make install wrote into"; return; }
  remove_in "$top"
  local path
  for path in "${files[@]}"; do
    [ -n "${dir_inode[$(dirname -- "$path")]+set}" ] || echo "-- Kept: $path (its folder is not in the record)"
  done
}

remove_in() {
  local folder=$1 path name
  while IFS= read -r path; do
    [ -n "$path" ] && remove_file "$path"
  done <<<"${files_in[$folder]:-}"
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    name=./${path##*/}
    if ! exists "$name"; then continue; fi
    if [ -L "$name" ] || [ ! -d "$name" ] || ! cd -P -- "$name" 2>/dev/null; then
      echo "-- Kept: $path (not the folder make install wrote into)"
      continue
    fi
    if [ "$(inode_of .)" = "${dir_inode[$path]}" ]; then
      remove_in "$path"
    else
      echo "-- Kept: $path (not the folder make install wrote into)"
    fi
    cd -P .. && [ "$(inode_of .)" = "${dir_inode[$folder]}" ] ||
      { echo "-- Kept: the rest, since $folder moved while it was walked"; exit 0; }
    [ "${dir_made[$path]}" = made ] && may_remove "$path" && [ "$(inode_of "$name")" = "${dir_inode[$path]}" ] ||
      continue
    if [ -n "$(ls -A -- "$name")" ]; then
      echo "-- Kept: $path/ (it holds something else)"
    elif rmdir -- "$name" 2>/dev/null; then
      echo "-- Removed: $path/"
    fi
  done <<<"${folders_in[$folder]:-}"
}

# Only what may go: a file below the root; a folder made by the install
# there, or below DESTDIR, or DESTDIR itself.
may_remove() {
  is_below "$root" "$1" || [ "$1" = "$root" ] ||
    { [ -n "$destdir" ] && { [ "$1" = "$destdir" ] || is_below "$destdir" "$1"; }; }
}

# In the file's folder: removed while it is the file the install wrote.
remove_file() {
  local path=$1 name=./${1##*/}
  if ! is_below "$root" "$path"; then
    echo "-- Kept: $path (not below $root)"
  elif ! exists "$name"; then
    :
  elif [ -f "$name" ] && [ ! -L "$name" ] && [ "$(inode_of "$name")" = "${file_inode[$path]}" ] &&
    [ "$(sum_of "$name")" = "${file_sum[$path]}" ]; then
    if rm -f -- "$name" 2>/dev/null && ! exists "$name"; then
      echo "-- Removed: $path"
    else
      echo "-- Kept: $path (could not remove it)"
    fi
  else
    echo "-- Kept: $path (not the file make install wrote)"
  fi
}

# ---- build ----

build_tree() {
  local target=$1 uid
  need_root_for "$target"
  uid=$(stat -c %u .)
  if [ -d "$build" ] && [ -n "$(find "$build" ! -uid "$uid" -print -quit)" ]; then
    fail "$build holds files that $(user_called "$uid") does not own (an earlier install built as root?): sudo chown -R $(stat -c %u:%g .) $build"
  fi
  # The packages are installed first, as whoever runs this, so that the
  # build as the tree's owner finds nothing to install (and asks for no
  # password).
  bash tools/install-deps.sh run
  as_tree_owner make --no-print-directory build BUILD="$build"
}

case $action in
  build) build_tree "$3" ;;
  install) install_tree "$3" "${4:-}" ;;
  uninstall) uninstall_tree ;;
  *) fail "unknown action (build, install, uninstall)" ;;
esac
