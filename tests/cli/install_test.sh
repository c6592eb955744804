#!/usr/bin/env bash
# What a user installs, checked from the outside:
#   install_test.sh install SOURCE_DIR BUILD_DIR VERSION   make install's rules into a DESTDIR, then make uninstall's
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

# Every file and folder below a root, for comparing before and after.
listing() { (cd "$1" && find . | sort); }

case $kind in
  install)
    # A DESTDIR that already holds a folder and a file of its own: make
    # uninstall must leave exactly these.
    destdir=$scratch/staged
    prefix=/opt/vellumark-test
    mkdir -p "$destdir$prefix/share/doc"
    echo other >"$destdir$prefix/share/doc/other-program"
    before=$(listing "$destdir")
    cd "$source_dir"
    bash tools/install-tree.sh install "$build" "$prefix" "$destdir" >"$scratch/log" ||
      { cat "$scratch/log"; fail "make install's rules"; }
    root=$destdir$prefix
    check_program "$root" vellumark "$terminal_files"
    if [ $window = yes ]; then
      check_program "$root" vellumark-window "$window_files"
      check_desktop_files "$root"
    fi
    echo "installed under $root: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"
    bash tools/install-tree.sh uninstall "$build" >"$scratch/log" ||
      { cat "$scratch/log"; fail "make uninstall's rules"; }
    after=$(listing "$destdir")
    [ "$before" = "$after" ] ||
      fail "make uninstall did not leave the DESTDIR as it found it:$(diff <(echo "$before") <(echo "$after"))"
    bash tools/install-tree.sh uninstall "$build" 2>"$scratch/log" && fail "a second uninstall found something to remove"
    grep -q "nothing to remove" "$scratch/log" || { cat "$scratch/log"; fail "a second uninstall did not say why it stopped"; }
    echo "make uninstall left the DESTDIR as it was"
    # A target the user may not write: make install says that it needs root
    # and stops before building. Root writes anywhere, so as root the check
    # runs as the unprivileged user 65534.
    readonly_target=$(mktemp -d)
    chmod 555 "$readonly_target"
    as_user=()
    [ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    status=0
    "${as_user[@]}" bash tools/install-tree.sh build "$build" "$readonly_target/usr" >"$scratch/log" 2>&1 || status=$?
    rmdir "$readonly_target"
    [ $status -eq 1 ] || { cat "$scratch/log"; fail "make install into a read-only target gave $status, not 1"; }
    grep -q "needs root (sudo make install)" "$scratch/log" || { cat "$scratch/log"; fail "make install did not say it needs root"; }
    echo "into a read-only target: $(cat "$scratch/log")"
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
