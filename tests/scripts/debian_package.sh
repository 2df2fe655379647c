#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package builds, passes lintian (errors fail), and its control fields say what a
# user and apt read: the maker as Maintainer, a description whose lines show as written, and
# the fonts the windows are laid out with among the dependencies; it holds every icon size and
# the example machine.reg, and its removal says what to do with a user's autostart copy.
# usage: debian_package.sh CPACK MAINTAINER   (in the build folder)
set -euo pipefail
cpack=$1 maintainer=$2
rm -f orvanto_*.deb
"$cpack" -G DEB >/dev/null
deb=$(echo orvanto_*.deb)
lintian --fail-on error "$deb"
failures=0
expect() {  # field, test on its value, what was wanted
    local value
    value=$(dpkg-deb -f "$deb" "$1")
    if ! eval "$2" <<<"$value"; then echo "FAIL: $1 is not $3:"; echo "$value"; failures=1; fi
}
expect Maintainer 'grep -qxF -- "$maintainer"' "\"$maintainer\""
# dpkg shows a line that starts with two blanks verbatim, and the second line did.
expect Description '! tail -n +2 | grep -q "^  "' "indented by one blank only"
expect Depends 'grep -q "fonts-liberation2.*fonts-dejavu-core"' "with fonts-liberation2 and fonts-dejavu-core"
expect Depends 'grep -q "libqt6svg6"' "with libqt6svg6, which loads the menu's SVG icons"
expect Depends 'grep -qE "qt6-base-abi \(= 6\.[0-9]+\.[0-9]+\)"' "with the Qt it was built with, whose private API it asks"
expect Recommends 'grep -q "fonts-comic-neue"' "with fonts-comic-neue"
contents=$(dpkg-deb -c "$deb")  # listed once: grep -q on the pipe would cut dpkg-deb short
for size in 16 22 24 32 48 64 128 256; do
    grep -q "/hicolor/${size}x${size}/apps/orvanto.png$" <<<"$contents" ||
        { echo "FAIL: no ${size}x${size} icon in the package"; failures=1; }
done
grep -q " ./usr/share/doc/orvanto/examples/machine.reg$" <<<"$contents" ||
    { echo "FAIL: the package holds no examples/machine.reg"; failures=1; }
# Removing the package says what to do with the autostart copy README has users make; an
# upgrade, which removes the old version too, says nothing.
control=$(mktemp -d)
dpkg-deb -e "$deb" "$control"
if [ ! -x "$control/postrm" ]; then
    echo "FAIL: the package has no postrm"; failures=1
else
    grep -q "rm -f ~/.config/autostart/org.orvanto.Orvanto.desktop" <<<"$("$control/postrm" remove)" ||
        { echo "FAIL: removing the package says nothing about the autostart copy"; failures=1; }
    [ -z "$("$control/postrm" upgrade 1.0.0)" ] || { echo "FAIL: an upgrade talks"; failures=1; }
fi
rm -rf "$control"
exit $failures
