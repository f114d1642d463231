#!/bin/sh
# Draws anim/icon.gif: a 32 x 32 amber disc with a black multiplication
# sign, on black. Black is the colour key, so only the disc shows in the
# window. Needs ImageMagick; the committed icon was made with this script.
set -eu
cd "$(dirname "$0")/.."
convert -size 32x32 xc:black +antialias \
  -fill '#ffc000' -draw 'circle 15.5,15.5 15.5,2' \
  -stroke black -strokewidth 4 -draw 'line 9,9 22,22' -draw 'line 22,9 9,22' \
  -colors 4 anim/icon.gif
