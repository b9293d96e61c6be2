#!/bin/sh
# Draws the setup wizard's pictures into resource/setup: one device picture per model (a logger box
# with its name), a generic one, and the step backgrounds. Run once; the pictures are committed.
set -e
# ImageMagick's own convert, whatever else is first on the PATH.
convert() { "${CONVERT:-/usr/bin/convert}" "$@"; }
out="$(dirname "$0")/../resource/setup"
mkdir -p "$out"
device() { # id label colour
  convert -size 480x320 xc:none -fill "$3" -stroke '#263238' -strokewidth 6 -draw "roundrectangle 40,60 440,260 24,24" \
    -fill '#263238' -stroke none -draw "rectangle 80,110 400,170" \
    -fill white -font DejaVu-Sans-Bold -pointsize 28 -gravity center -annotate +0-30 "$2" \
    -fill '#FFFFFF' -pointsize 20 -annotate +0+60 "Velquist" "$out/device_$1.png"
}
device LGT_R4 "Track R4" '#00838F'
device LGT_R3 "Track R3" '#00838F'
device LGT_R2 "Track R2" '#00838F'
device LGT "Track R1" '#00838F'
device VLK_NANO "Link Nano" '#6A1B9A'
device VLK_R2 "Link R2" '#6A1B9A'
device VLK_R1 "Link R1" '#6A1B9A'
device LGX_R4 "Pro R4" '#C62828'
device LGX_R3 "Pro R3" '#C62828'
device LGX_R2 "Pro R2" '#C62828'
device LGX_Summit "Summit" '#37474F'
device generic "Logger" '#546E7A'
background() { # name colour-from colour-to ext
  convert -size 960x540 "gradient:$2-$3" -quality 85 "$out/background_$1.$4"
}
background intro '#263238' '#00838F' jpg
background tour '#263238' '#00695C' jpg
background configsetup '#263238' '#37474F' jpg
background dashboard '#263238' '#C62828' jpg
background analysis '#263238' '#283593' jpg
background finish '#263238' '#2E7D32' jpg
background device '#212121' '#263238' jpg
background connection '#212121' '#263238' jpg
background vantri '#263238' '#00BCD4' jpg
background cellservice '#263238' '#4527A0' jpg
convert -size 16x16 xc:none "$out/background_blank.png"
