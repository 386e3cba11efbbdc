#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs inside a fresh Debian root (scripts/package-check) with the packages of
# dist/ in /tmp/dist: installs them with apt, as a user would, and uses them.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8

step() { echo "package-check: $*"; }
fail() { echo "package-check: FAILED: $*"; exit 1; }

step "apt-get install ./*.deb"
apt-get update -qq
# The tools of the checks below: man to find the page, a C compiler and
# pkg-config to build against the library, and a virtual X display, ffmpeg
# and fontconfig's tools to look at the window.
apt-get install -y -qq --no-install-recommends man-db gcc libc6-dev pkg-config \
  xvfb xauth ffmpeg fontconfig >/dev/null
cd /tmp/dist
# Without the Recommends, so that Depends alone must be enough.
apt-get install -y -qq --no-install-recommends ./*.deb >/dev/null
dpkg-query -W -f='  ${Package} ${Version} ${Status}\n' libtoolwell1 libtoolwell-dev bitreel

work=$(mktemp -d)
cd "$work"

step "bitreel-cli converts a BMP"
# A 4 x 2 BMP, 24 bits per pixel: file header, info header, two rows of
# four blue-green-red pixels (12 bytes a row, no padding needed).
printf 'BM\116\0\0\0\0\0\0\0\66\0\0\0' >frame.bmp
printf '\50\0\0\0\4\0\0\0\2\0\0\0\1\0\30\0\0\0\0\0\30\0\0\0\23\13\0\0\23\13\0\0\0\0\0\0\0\0\0\0' >>frame.bmp
printf '\377\0\0\0\377\0\0\0\377\377\377\377\0\0\0\200\200\200\0\377\377\377\0\377' >>frame.bmp
cp frame.bmp frame2.bmp
bitreel-cli --fps 2 --output clip.avi frame.bmp frame2.bmp | sed 's/^/  /'
[ "$(head -c 4 clip.avi)" = RIFF ] && [ "$(head -c 12 clip.avi | tail -c 4)" = "AVI " ] ||
  fail "clip.avi is no AVI file"
echo "  clip.avi: $(stat -c %s clip.avi) bytes, RIFF AVI"
bitreel-cli --list-codecs | sed 's/^/  /'
# FFmpeg's libraries are loaded only for a codec: the package must have
# brought them even though no program names them.
bitreel-cli --fps 2 --codec divx --output divx.avi frame.bmp frame2.bmp | sed 's/^/  /'
[ "$(head -c 12 divx.avi | tail -c 4)" = "AVI " ] || fail "divx.avi is no AVI file"
grep -q DIVX divx.avi || fail "divx.avi holds no DIVX stream"
echo "  divx.avi: $(stat -c %s divx.avi) bytes, DIVX"
# The window program answers --version without a display, and opens its
# window on Qt's offscreen platform, with a frame as a file manager's "Open
# with" names it, where it runs until it is stopped.
bitreel --version | sed 's/^/  /'
status=0
QT_QPA_PLATFORM=offscreen timeout 3 bitreel "$work/frame.bmp" >window.log 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat window.log; fail "bitreel stopped by itself (status $status)"; }
echo "  bitreel ran offscreen until stopped"

step "the window's Chinese captions are drawn with the font bitreel brings"
/tmp/button_glyphs.sh "$(command -v bitreel)" | sed 's/^/  /' ||
  fail "the window's captions are not drawn with real glyphs"

step "the man pages, the desktop entry, the metainfo and the licence"
for page in bitreel-cli bitreel; do
  file=$(man -w "$page") || fail "man -w $page finds no page"
  echo "  $file"
  man "$page" >"$page.txt" 2>/dev/null || fail "man $page fails"
  grep -q SYNOPSIS "$page.txt" || fail "man $page shows no synopsis"
done
desktop=/usr/share/applications/bitreel.desktop
[ -f "$desktop" ] || fail "no $desktop"
grep -qx 'Exec=bitreel %F' "$desktop" || fail "$desktop does not start bitreel with the files opened"
grep -q '^MimeType=.*image/bmp;' "$desktop" || fail "$desktop offers bitreel for no picture type"
echo "  $desktop"
metainfo=/usr/share/metainfo/bitreel.metainfo.xml
[ -f "$metainfo" ] || fail "no $metainfo"
grep -q '<launchable type="desktop-id">bitreel.desktop</launchable>' "$metainfo" ||
  fail "$metainfo does not name the desktop entry"
echo "  $metainfo"
icon=/usr/share/icons/hicolor/scalable/apps/bitreel.svg
[ -f "$icon" ] || fail "no $icon"
echo "  $icon"

for package in libtoolwell1 libtoolwell-dev bitreel; do
  copyright=/usr/share/doc/$package/copyright
  grep -q '^License: Expat$' "$copyright" || fail "$copyright names no MIT (Expat) licence"
  echo "  $copyright"
done

step "a C caller built with pkg-config --cflags --libs toolwell"
cat >caller.c <<'C'
#include <stdio.h>
#include <string.h>
#include <toolwell.h>

int main(void)
{
    char text[] = "  fresh machine  ";
    const char *digits = "123456789";
    printf("\"%s\" %08X\n", x_TrimAll(text), ~x_StrCrc32(digits, (int)strlen(digits), 0xFFFFFFFFu));
    return 0;
}
C
echo "  cc caller.c $(pkg-config --cflags --libs toolwell)"
# shellcheck disable=SC2046
cc -Wall -Werror -o caller caller.c $(pkg-config --cflags --libs toolwell)
output=$(./caller)
echo "  $output"
[ "$output" = '"fresh machine" CBF43926' ] || fail "the caller printed '$output'"
ldd caller | grep -Eq 'libtoolwell\.so\.1 => (/usr)?/lib/x86_64-linux-gnu/libtoolwell\.so\.1 ' ||
  fail "caller does not load the installed libtoolwell.so.1"

step "passed"
