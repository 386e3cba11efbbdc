#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the window's Chinese captions are drawn with real glyphs and not
# with the box a font draws for a character it lacks, which turns "转AVI" and
# "压缩的AVI" into "□AVI" and "□□□AVI", two buttons nobody can tell apart.
#   button_glyphs.sh [--skip-without-font] BITREEL [FOLDER]
# 1. fontconfig must find a font with every Chinese character the window
#    shows when it opens (those of both convert buttons and of "張/秒").
# 2. The real bitreel runs on its own virtual X display, and a picture of the
#    two convert buttons must differ from one taken with every font that has
#    any of those characters hidden from it, where they are drawn as boxes.
# With FOLDER, pictures of both windows are left there (with-font.png,
# without-font.png). Without such a font, --skip-without-font exits 77
# (skipped) with the reason instead of failing.
set -euo pipefail
skip_without_font=false
if [ "${1:-}" = --skip-without-font ]; then
  skip_without_font=true
  shift
fi
bitreel=$(realpath "$1")
pictures=${2:+$(realpath -m "$2")}

# 转 压 缩 的 張 秒
characters="8f6c 538b 7f29 7684 5f35 79d2"
# The font files with all of them, and those with any of them.
fonts_with_all=$(fc-list ":charset=$characters" file | sed 's/: *$//' | sort -u)
if [ -z "$fonts_with_all" ]; then
  reason="no installed font has the window's Chinese characters (such as fonts-wqy-microhei)"
  if $skip_without_font; then
    echo "SKIP: $reason"
    exit 77
  fi
  echo "FAILED: $reason"
  exit 1
fi
fonts_with_any=$(for c in $characters; do fc-list ":charset=$c" file; done | sed 's/: *$//' | sort -u)
echo "fonts with the window's characters:"
while IFS= read -r font; do echo "  $font"; done <<<"$fonts_with_all"

work=$(mktemp -d)
# shellcheck source=x-display.sh
. "$(dirname "$0")/x-display.sh"
trap 'stop_display; rm -rf "$work"' EXIT

# The system's font configuration with those fonts hidden.
{
  echo '<?xml version="1.0"?>'
  echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
  echo '<fontconfig>'
  echo '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
  echo '  <selectfont><rejectfont>'
  while IFS= read -r font; do
    echo "    <glob>$font</glob>"
  done <<<"$fonts_with_any"
  echo '  </rejectfont></selectfont>'
  echo '</fontconfig>'
} >"$work/without-chinese.conf"

mkdir "$work/empty"
[ -z "$pictures" ] || mkdir -p "$pictures"
start_display

# picture_buttons NAME [VAR=VALUE...]: the two convert buttons (216, 184 to
# 371, 209 in the window) of a bitreel run with those variables, as raw RGB
# in $work/NAME.rgb, and the whole window in FOLDER/NAME.png when asked for.
picture_buttons() {
  local name=$1
  shift
  start_bitreel "$bitreel" "$work/empty" "$@"
  grab $((window_x + 216)) $((window_y + 184)) 155 25 "$work/$name.rgb" -f rawvideo -pix_fmt rgb24
  [ -z "$pictures" ] || grab "$window_x" "$window_y" 377 262 "$pictures/$name.png"
  stop_bitreel
}
picture_buttons with-font
picture_buttons without-font FONTCONFIG_FILE="$work/without-chinese.conf"

if cmp -s "$work/with-font.rgb" "$work/without-font.rgb"; then
  echo "FAILED: the convert buttons look the same as with no Chinese font: their characters are boxes"
  exit 1
fi
echo "the convert buttons are drawn with the font's own glyphs"
[ -z "$pictures" ] || echo "pictures of the window in $pictures"
