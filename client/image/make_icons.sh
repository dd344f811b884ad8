#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick. The PNG files are kept in the tree; run this only to change
# them (needs the imagemagick package).
set -euo pipefail
cd "$(dirname "$0")"

# The program icon: a teal rounded square with a white "M".
convert -size 256x256 xc:none -fill '#2f7f86' -draw 'roundrectangle 8,8 247,247 48,48' \
    -fill white -font DejaVu-Sans-Bold -pointsize 170 -gravity center -annotate +0+6 'M' iconmain.png

convert -size 32x32 xc:none -fill '#5b7fa6' -draw 'ellipse 16,8 12,5 0,360' \
    -draw 'rectangle 4,8 28,24' -fill '#7fa3c9' -draw 'ellipse 16,24 12,5 0,360' \
    -fill '#9cc0e3' -draw 'ellipse 16,8 12,5 0,360' database.png

# The record pictures: a note page or a chain link, with a star for a favourite and a padlock for a password.
base() { # $1 kind, $2 output
    if [ "$1" = note ]; then
        convert -size 32x32 xc:none -fill '#f4f1e8' -stroke '#8a8372' -strokewidth 1.5 \
            -draw 'roundrectangle 6,3 26,29 3,3' -stroke '#b5ad98' -draw 'line 10,11 22,11' \
            -draw 'line 10,16 22,16' -draw 'line 10,21 18,21' "$2"
    else
        convert -size 32x32 xc:none -fill none -stroke '#3a78c2' -strokewidth 3 \
            -draw 'roundrectangle 3,11 19,21 5,5' -draw 'roundrectangle 13,11 29,21 5,5' "$2"
    fi
}
star() { convert "$1" -fill '#f2b600' -stroke '#b08400' -strokewidth 1 \
    -draw 'polygon 24,17 26,22 31,22 27,25 29,30 24,27 19,30 21,25 17,22 22,22' "$1"; }
lock() { convert "$1" -fill none -stroke '#555555' -strokewidth 1.5 -draw 'arc 2,16 10,26 180,360' \
    -fill '#555555' -stroke none -draw 'rectangle 1,21 11,30' "$1"; }
for kind in note link; do
    base "$kind" "$kind.png"
    base "$kind" "${kind}_favorite.png"; star "${kind}_favorite.png"
    base "$kind" "${kind}_lock.png"; lock "${kind}_lock.png"
    base "$kind" "${kind}_favorite_lock.png"; star "${kind}_favorite_lock.png"; lock "${kind}_favorite_lock.png"
done
convert -size 32x32 xc:none -fill '#6a9f4a' -draw 'polygon 4,16 14,5 28,5 28,27 14,27' \
    -fill white -draw 'circle 11,16 13,16' tag.png
convert -size 32x32 xc:none -fill '#000080' -draw 'roundrectangle 3,5 29,23 5,5' \
    -draw 'polygon 9,22 15,22 8,29' comment_user.png
convert -size 32x32 xc:none -fill '#2979ff' -draw 'roundrectangle 3,5 29,23 5,5' \
    -draw 'polygon 17,22 23,22 24,29' comment_service.png

# Small pictures inside edit boxes and the drawer: an eye (show the password), an arrow out of a box (open the
# link) and a folder (open a database).
convert -size 16x16 xc:none -fill none -stroke '#555555' -strokewidth 1.4 -draw 'ellipse 8,8 7,4 0,360' \
    -fill '#555555' -draw 'circle 8,8 8,10' eye.png
convert -size 16x16 xc:none -fill none -stroke '#3a78c2' -strokewidth 1.5 -draw 'polyline 9,3 2,3 2,14 13,14 13,7' \
    -draw 'line 7,9 14,2' -draw 'polyline 10,2 14,2 14,6' open_link.png
convert -size 32x32 xc:none -fill '#e0b050' -stroke '#a07820' -strokewidth 1 \
    -draw 'polygon 3,8 12,8 14,11 29,11 29,26 3,26' folder.png
