#!/usr/bin/env bash
# What a user installs, checked from the outside:
#   install_test.sh install SOURCE_DIR BUILD_DIR VERSION   make install and make uninstall, a table of cases
#   install_test.sh deb SOURCE_DIR BUILD_DIR VERSION       the Debian packages, looked into and given to lintian
# Either way the installed files are looked at and the installed programs
# must answer --version. Exit 77 (skipped) with the reason when a tool is
# missing.
set -euo pipefail
kind=$1
source_dir=$2
build=$3
version=$4

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The window program's files join wherever the tree builds it.
window=no
[ -x "$build/vellumark-window" ] && window=yes
terminal_files="bin/vellumark share/man/man1/vellumark.1.gz share/doc/vellumark/README.md"
for page in terminal.md window.md browser.md files.md install.md robustness.md performance.md window.png; do
  terminal_files+=" share/doc/vellumark/docs/$page"
done
metainfo=share/metainfo/org.example.vellumark.window.metainfo.xml
window_files="bin/vellumark-window share/man/man1/vellumark-window.1.gz
  share/applications/vellumark-window.desktop $metainfo"
for size in 16 22 24 32 48 64 128 256; do
  window_files+=" share/icons/hicolor/${size}x$size/apps/vellumark-window.png"
done

# The files of one program under root, its manual page carrying the version,
# and the program answering --version.
check_program() {
  local root=$1 program=$2 files=$3 file
  for file in $files; do
    [ -f "$root/$file" ] || fail "$file is not installed (under $root)"
  done
  [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
  local page=$root/share/man/man1/$program.1.gz
  gzip -t "$page" || fail "the manual page of $program is not a gzip file"
  zcat "$page" | grep -q "^\.TH ${program^^} 1 .*\"vellumark $version\"" ||
    fail "the manual page of $program does not carry version $version"
  local answer
  answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/$program" --version </dev/null)
  [ "$answer" = "$program $version" ] || fail "installed $program answered '$answer' to --version"
  echo "the installed $program answers: $answer"
}

# The desktop entry and the metadata as the desktop's own checkers see them.
check_desktop_files() {
  local root=$1
  local entry=$root/share/applications/vellumark-window.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate finds fault with the desktop entry"
  grep -qx 'Exec=vellumark-window' "$entry" || fail "the desktop entry does not start vellumark-window"
  grep -q '^Categories=Graphics;' "$entry" || fail "the desktop entry is not in Graphics"
  local report
  report=$(appstreamcli validate --no-net --pedantic "$root/$metainfo" 2>&1) ||
    { echo "$report"; fail "appstreamcli validate finds fault with the metadata"; }
  [[ $report != *"I:"* && $report != *"W:"* && $report != *"E:"* ]] ||
    { echo "$report"; fail "appstreamcli validate has remarks on the metadata"; }
  grep -q "<release version=\"$version\"" "$root/$metainfo" || fail "the metadata names no release $version"
  local size
  for size in 16 22 24 32 48 64 128 256; do
    file "$root/share/icons/hicolor/${size}x$size/apps/vellumark-window.png" | grep -q "PNG image data, $size x $size," ||
      fail "the ${size}x$size icon is not a $size x $size PNG"
  done
}

if [ $window = yes ]; then
  command -v desktop-file-validate >/dev/null || skip "desktop-file-validate is missing (apt-get install desktop-file-utils)"
  command -v appstreamcli >/dev/null || skip "appstreamcli is missing (apt-get install appstream)"
fi

# ---- make install and make uninstall ----
# Each case builds a small world in the scratch folder (a DESTDIR, maybe
# another program's files beside it), installs into it, changes it as
# another program or user might, and uninstalls. What make install added and
# nobody changed since must be gone; every other file, folder and link of
# the world must be as it was: same inode, mode, target and content.

prefix=/opt/vellumark-test

# Every entry below a world, one line each: path, type, inode, mode, link
# target, and the SHA-256 of a file.
snapshot() {
  (cd "$1" && {
    find . -mindepth 1 -printf 'entry\t%P\t%y\t%i\t%m\t%l\0'
    find . -mindepth 1 -type f -print0 | xargs -0 -r sha256sum --zero
  }) | awk 'BEGIN { RS = "\0"; FS = "\t" }
    /^entry\t/ { line[$2] = $2 "\t" $3 "\t" $4 "\t" $5 "\t" $6; next }
    { sum[substr($0, 69)] = substr($0, 1, 64) }
    END { for (p in line) print line[p] "\t" (p in sum ? sum[p] : "-") }' | LC_ALL=C sort
}

# What the world must hold after uninstall: what it held just before
# (after), less what the install added (installed less before) and nobody
# changed; a folder the install made stays only while it holds something
# that is not the install's.
expected_after() {
  local before=$1 installed=$2 after=$3
  awk -F'\t' '
    FILENAME == ARGV[1] { old[$0] = 1; next }
    FILENAME == ARGV[2] { if (!($0 in old)) ours[$0] = 1; next }
    { if ($0 in ours) { if ($2 == "d") made[$1] = $0 } else { keep[$1] = $0 } }
    END {
      for (p in keep) print keep[p]
      for (d in made) for (p in keep) if (index(p, d "/") == 1) { print made[d]; break }
    }' "$before" "$installed" "$after" | LC_ALL=C sort
}

# The installers: root, and a user without a name (a uid with no passwd
# entry) whose tree it is; or, run by a user, that user alone.
nameless_uid=54321
while getent passwd "$nameless_uid" >/dev/null || getent group "$nameless_uid" >/dev/null; do
  nameless_uid=$((nameless_uid + 1))
done
as() {
  local who=$1
  shift
  if [ "$who" = user ]; then setpriv --reuid="$nameless_uid" --regid="$nameless_uid" --clear-groups -- "$@"; else "$@"; fi
}
install_as() { as "$1" bash tools/install-tree.sh install "$scratch/build-of-$1" "$prefix" "$2"; }
# The uninstaller, then whose install (and build tree) it is.
uninstall_as() { as "$1" bash tools/install-tree.sh uninstall "$scratch/build-of-$2"; }

# Each installer's own build tree, so that the tree's own keeps no record:
# the install rules of this one, with CMake's list of what it staged
# written into that folder instead.
make_build_of() {
  local who=$1 copy=$scratch/build-of-$1 rules
  mkdir "$copy"
  rules=$(<"$build/cmake_install.cmake")
  local own="\"$build/\${CMAKE_INSTALL_MANIFEST}\"" theirs="\"$copy/\${CMAKE_INSTALL_MANIFEST}\""
  [[ $rules == *"$own"* ]] || fail "$build/cmake_install.cmake writes its manifest elsewhere"
  printf '%s\n' "${rules//"$own"/"$theirs"}" >"$copy/cmake_install.cmake"
  [ "$who" != user ] || chown -R "$nameless_uid:$nameless_uid" "$copy"
}

# The cases' own steps: before the install, after it (the world changed by
# someone else), and what the uninstall must do beyond the rule above.
another_programs_files() {
  mkdir -p "$destdir$prefix/share/doc"
  echo "another program's" >"$destdir$prefix/share/doc/other-program"
}
# A DESTDIR with & once made the record name the paths without it.
files_where_and_was_dropped() {
  local wrong=${destdir//&/}$prefix
  mkdir -p "$wrong/bin" "$wrong/share/doc/vellumark"
  echo "another program's" >"$wrong/bin/vellumark"
  echo "another program's" >"$wrong/share/doc/vellumark/README.md"
}
a_folder_where_a_file_goes() { mkdir -p "$destdir$prefix/bin/vellumark"; }
files_replaced() {
  rm "$destdir$prefix/bin/vellumark"
  echo "another program's" >"$destdir$prefix/bin/vellumark"
  echo "and a line of the user's" >>"$destdir$prefix/share/doc/vellumark/README.md"
}
# Someone's folder holding a file of the same name and bytes as the
# installed one, linked in the installed folder's place.
folder_linked_to_someones() {
  local doc=$destdir$prefix/share/doc/vellumark
  mkdir "$world/someones"
  cp "$doc/README.md" "$world/someones/README.md"
  rm -r "$doc"
  ln -s "$world/someones" "$doc"
}
folder_at_a_files_path() {
  rm "$destdir$prefix/bin/vellumark"
  mkdir "$destdir$prefix/bin/vellumark"
  echo "another program's" >"$destdir$prefix/bin/vellumark/inside"
}
# The user's list made to name a file outside PREFIX and one of root's
# inside it, each with its right inode and content: root's uninstall must
# remove neither.
list_edited_by_its_user() {
  local outside=$world/users-own inside=$destdir$prefix/share/roots
  echo "the user's" >"$outside"
  chown "$nameless_uid:$nameless_uid" "$outside"
  mkdir "$inside"
  echo "root's" >"$inside/file"
  local list=$scratch/build-of-user/install_record.txt
  printf 'file\t%s\t%s\t%s\n' "$(stat -c %d:%i "$outside")" "$(sha256sum <"$outside" | cut -d' ' -f1)" "$outside" \
    "$(stat -c %d:%i "$inside/file")" "$(sha256sum <"$inside/file" | cut -d' ' -f1)" "$inside/file" >>"$list"
  printf 'dir\t%s\tfound\t%s\n' "$(stat -c %d:%i "$inside")" "$inside" >>"$list"
}
# Root's list is kept where the tree's owner cannot write it, and a list
# others could have written is not acted on.
list_only_root_writes() {
  local list
  list=$(find "$records" -name '*.list')
  [ "$(stat -c '%u %a' "$list") $(stat -c '%u %a' "$records")" = "0 644 0 755" ] ||
    fail "root's list is not root's alone: $(stat -c '%u %a %n' "$list" "$records")"
  as user sh -c 'echo >>"$1"' - "$list" 2>/dev/null && fail "the tree's owner could add to root's list"
  chmod 666 "$list"
  local status=0 unchanged
  unchanged=$(snapshot "$world")
  uninstall_as root root >"$scratch/log" 2>&1 || status=$?
  [ $status -eq 1 ] && grep -q "can be written by others" "$scratch/log" ||
    { cat "$scratch/log"; fail "root's uninstall acted on a list others could write ($status)"; }
  [ "$(snapshot "$world")" = "$unchanged" ] || fail "root's uninstall removed something on an unsafe list's word"
  chmod 644 "$list"
}

run_install_case() {
  local name=$1 who=$2 below=$3 before=$4 installs=$5 after=$6 remover=$7
  world=$scratch/world
  rm -rf "$world"
  mkdir "$world"
  destdir=$world/$below
  [ "$before" = - ] || "$before"
  [ "$who" != user ] || chown -R "$nameless_uid:$nameless_uid" "$world"
  snapshot "$world" >"$scratch/before"
  local i
  for ((i = 0; i < installs; i++)); do
    install_as "$who" "$destdir" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "$name, by $who: make install's rules"; }
  done
  snapshot "$world" >"$scratch/installed"
  [ "$after" = - ] || "$after"
  snapshot "$world" >"$scratch/after"
  uninstall_as "$remover" "$who" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "$name, by $who: make uninstall's rules"; }
  local expected left
  expected=$(expected_after "$scratch/before" "$scratch/installed" "$scratch/after")
  left=$(snapshot "$world")
  [ "$left" = "$expected" ] || {
    cat "$scratch/log"
    fail "$name, by $who: the world after make uninstall is not as it should be (< expected, > found):
$(diff <(echo "$expected") <(echo "$left"))"
  }
  uninstall_as "$remover" "$who" 2>"$scratch/log" && fail "$name, by $who: a second uninstall found something to remove"
  grep -q "nothing to remove" "$scratch/log" || { cat "$scratch/log"; fail "$name: a second uninstall did not say why it stopped"; }
  echo "make uninstall, $name, installed by $who: only what make install wrote is gone"
}

install_cases() {
  cd "$source_dir"
  chmod 755 "$scratch"
  records=$scratch/records
  export VELLUMARK_INSTALL_RECORDS=$records
  installers=self
  [ "$(id -u)" -ne 0 ] || installers="root user"
  local who
  for who in $installers; do make_build_of $who; done

  # The installed programs themselves, once.
  destdir=$scratch/staged
  who=${installers%% *}
  install_as $who "$destdir" >"$scratch/log" || { cat "$scratch/log"; fail "make install's rules"; }
  local root=$destdir$prefix
  check_program "$root" vellumark "$terminal_files"
  if [ $window = yes ]; then
    check_program "$root" vellumark-window "$window_files"
    check_desktop_files "$root"
  fi
  echo "installed under $root: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"
  uninstall_as $who $who >"$scratch/log" || { cat "$scratch/log"; fail "make uninstall's rules"; }
  rm -rf "$destdir"

  for who in $installers; do
    #                name                      DESTDIR       before                        installs after                      uninstaller
    run_install_case "plain"                   $who stage    another_programs_files        1 -                         $who
    run_install_case "ampersand"               $who 'st&age' files_where_and_was_dropped   1 -                         $who
    run_install_case "bar"                     $who 'st|age' -                             1 -                         $who
    run_install_case "space and backslash"     $who 'st a\ge' -                             1 -                         $who
    run_install_case "twice into new folders"  $who stage    -                             2 -                         $who
    run_install_case "replaced files"          $who stage    -                             1 files_replaced            $who
    run_install_case "linked folder"           $who stage    -                             1 folder_linked_to_someones $who
    run_install_case "folder at a file's path" $who stage    -                             1 folder_at_a_files_path    $who
  done

  # A folder where a file goes stops make install before it writes anything.
  who=${installers%% *}
  world=$scratch/world
  rm -rf "$world"
  mkdir "$world"
  destdir=$world/stage
  a_folder_where_a_file_goes
  snapshot "$world" >"$scratch/before"
  local status=0
  install_as $who "$destdir" >"$scratch/log" 2>&1 || status=$?
  [ $status -eq 1 ] && grep -q "bin/vellumark is a folder where make install puts a file" "$scratch/log" ||
    { cat "$scratch/log"; fail "make install over a folder gave $status"; }
  [ "$(snapshot "$world")" = "$(cat "$scratch/before")" ] || fail "make install over a folder wrote something"
  echo "make install, a folder where a file goes: $(cat "$scratch/log")"

  # A target the user may not write: make install says that it needs root
  # and stops before building.
  local readonly_target
  readonly_target=$(mktemp -d)
  chmod 555 "$readonly_target"
  status=0
  as ${installers##* } bash tools/install-tree.sh build "$build" "$readonly_target/usr" >"$scratch/log" 2>&1 || status=$?
  rmdir "$readonly_target"
  [ $status -eq 1 ] || { cat "$scratch/log"; fail "make install into a read-only target gave $status, not 1"; }
  grep -q "needs root (sudo make install)" "$scratch/log" || { cat "$scratch/log"; fail "make install did not say it needs root"; }
  echo "into a read-only target: $(cat "$scratch/log")"

  if [ "$installers" = self ]; then
    skip "the cases of root's and another user's lists, and of a tree owner without a name, need root; the rest passed"
  fi
  run_install_case "edited list"               user stage    -                             1 list_edited_by_its_user   root
  run_install_case "root's list"               root stage    -                             1 list_only_root_writes     root

  # The build as the tree's owner, who has no name.
  local tree=$scratch/tree
  mkdir -p "$tree/tools"
  cp tools/install-tree.sh "$tree/tools/"
  echo 'exit 0' >"$tree/tools/install-deps.sh"
  printf 'build:\n\tmkdir -p $(BUILD) && id -u >$(BUILD)/built-by\n' >"$tree/Makefile"
  chown -R "$nameless_uid:$nameless_uid" "$tree"
  (cd "$tree" && bash tools/install-tree.sh build "$tree/build" "$scratch/target") >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "make install's build as a tree owner without a name"; }
  [ "$(cat "$tree/build/built-by")" = "$nameless_uid" ] || fail "the build did not run as the tree's owner"
  echo "a tree of uid $nameless_uid, who has no name, is built as that uid"

}

case $kind in
  install)
    install_cases
    ;;
  deb)
    for tool in dpkg-deb dpkg-shlibdeps file readelf; do
      command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install dpkg-dev file binutils)"
    done
    # The packages of this tree, made in a scratch folder so that the test
    # leaves the tree's packages folder as it was.
    (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/log" 2>&1) ||
      { cat "$scratch/log"; fail "cpack"; }
    packages=vellumark
    [ $window = yes ] && packages+=" vellumark-window"
    debs=()
    for package in $packages; do
      deb=$scratch/out/${package}_$version-1_$(dpkg --print-architecture).deb
      [ -f "$deb" ] || { ls "$scratch/out"; fail "cpack made no $deb"; }
      debs+=("$deb")
      [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "Package of $deb is not $package"
      [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "Version of $package is not $version-1"
      [[ $(dpkg-deb -f "$deb" Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
        fail "the Maintainer of $package has no address: $(dpkg-deb -f "$deb" Maintainer)"
      depends=$(dpkg-deb -f "$deb" Depends)
      echo "$package Depends: $depends"
      # Worked out by dpkg-shlibdeps from what each program links.
      [[ $depends == *libc6* ]] || fail "Depends of $package names no libc6: $depends"
      staged=$scratch/staged-$package
      dpkg-deb -x "$deb" "$staged"
      doc=$staged/usr/share/doc/$package
      grep -q "^License: GPL-2+" "$doc/copyright" || fail "$package's copyright file names no GPL-2+"
      # Both manual pages point at the README and the window's page beside it.
      [ -f "$doc/README.md" ] && [ -f "$doc/docs/window.md" ] || fail "$package carries no README and its pages"
      zcat "$doc/changelog.Debian.gz" | head -n 1 | grep -q "^$package ($version-1) " ||
        fail "$package's changelog.Debian.gz does not begin with its version"
      for program in "$staged"/usr/bin/*; do
        if readelf -S "$program" | grep -Eq '\.symtab|\.debug_|\.comment'; then
          fail "$program is not stripped of its symbols, debugging data and .comment"
        fi
      done
    done
    [[ $(dpkg-deb -f "${debs[0]}" Depends) == *libtinfo6* ]] || fail "vellumark does not depend on libtinfo6"
    [[ $(dpkg-deb -f "${debs[0]}" Depends) != *sdl* ]] || fail "vellumark depends on SDL"
    check_program "$scratch/staged-vellumark/usr" vellumark "$terminal_files"
    if [ $window = yes ]; then
      [[ $(dpkg-deb -f "${debs[1]}" Depends) == *libsdl2* ]] || fail "vellumark-window does not depend on SDL"
      check_program "$scratch/staged-vellumark-window/usr" vellumark-window "$window_files"
      check_desktop_files "$scratch/staged-vellumark-window/usr"
    fi
    command -v lintian >/dev/null || skip "lintian is missing (apt-get install lintian); the packages are otherwise as they should be"
    # Errors and warnings fail; what lintian only remarks on is shown.
    report=$(lintian --display-info --pedantic "${debs[@]}" 2>&1 | grep -v '^N:' | grep -v 'running with root privileges' || true)
    echo "lintian:"; echo "$report"
    if grep -Eq '^(E|W):' <<<"$report"; then
      fail "lintian reports errors or warnings"
    fi
    ;;
  *)
    fail "unknown kind $kind"
    ;;
esac
