#!/usr/bin/env bash
# Draws the application icon and the two About banners (ImageMagick).
# The results are kept in the repository; run this again after changing it.
set -euo pipefail
convert=/usr/bin/convert
cd "$(dirname "$0")"
font=DejaVu-Sans-Bold

icon() { # size output
  local s=$1
  "$convert" -size "${s}x${s}" xc:none \
    -fill '#1f6fb2' -draw "roundrectangle 0,0 $((s-1)),$((s-1)) $((s/6)),$((s/6))" \
    -fill '#ffffff' -draw "rectangle $((s*3/16)),$((s*5/16)) $((s*7/16)),$((s*11/16))" \
    -fill '#ffd23f' -draw "polygon $((s*8/16)),$((s*4/16)) $((s*13/16)),$((s*8/16)) $((s*8/16)),$((s*12/16))" \
    -fill '#e03131' -draw "rectangle $((s*5/16)),$((s*7/16)) $((s*9/16)),$((s*9/16))" \
    "PNG32:$2"
}

banner() { # title subtitle output
  "$convert" -size 360x90 gradient:'#1f6fb2'-'#0b3d66' \
    -fill '#ffd23f' -draw "polygon 300,20 340,45 300,70" \
    -fill white -font "$font" -pointsize 30 -annotate +20+50 "$1" \
    -fill '#cfe3f5' -font "${3:-$font}" -pointsize 13 -annotate +22+74 "$2" \
    -colors 64 "PNG8:$4"
}

icon 48 icon.png
"$convert" icon.png -define icon:auto-resize=48 windows/tovrane.ico
for s in 16 32 64 128 256; do icon "$s" "linux/icons/tovrane-$s.png"; done
banner "Tovrane" "Moves your files, safely, on time" "" banner.png
# The Chinese banner leaves its subtitle to the About window, which takes it from
# the language file (Simplified and Traditional Chinese differ).
banner "Tovrane" "" "WenQuanYi-Micro-Hei" banner-cn.png
