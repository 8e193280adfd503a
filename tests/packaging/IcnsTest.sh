#!/usr/bin/env bash
# The built Volmira.icns holds every size macOS asks for, 16 to 1024 pixels.
set -euo pipefail
icns=$1
command -v icns2png > /dev/null || { echo "FAIL: icns2png not found (icnsutils)"; exit 1; }
[ -s "$icns" ] || { echo "FAIL: $icns was not built"; exit 1; }
listing=$(icns2png -l "$icns")
echo "$listing"
for size in 16 32 48 128 256 512 1024; do
  grep -q " ${size}x${size} 32-bit icon" <<< "$listing" || { echo "FAIL: no ${size}x${size} image"; exit 1; }
done
echo "PASS"
