#!/bin/sh
# Draws anim/icon.gif: a 32 x 32 amber disc with a black multiplication
# sign, on black. Black is the colour key, so only the disc shows in the
# window. Draws the same on a transparent ground as app/multab.png, the
# desktop's icon. Needs ImageMagick; the committed icons were made with
# this script.
set -eu
cd "$(dirname "$0")/.."
draw() {  # ground, options, output
  convert -size 32x32 "xc:$1" $2 \
    -fill '#ffc000' -draw 'circle 15.5,15.5 15.5,2' \
    -stroke black -strokewidth 4 -draw 'line 9,9 22,22' -draw 'line 22,9 9,22' \
    $3
}
draw black '+antialias' '-colors 4 anim/icon.gif'
draw none '' 'PNG32:app/multab.png'
