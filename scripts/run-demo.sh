#!/usr/bin/env bash
# Installs what is needed, builds, builds the demo card from the made-up
# town in demo/town.osm and starts Tavrin
# on it: in a window when a display is available, otherwise headless with
# a short scripted session whose last screen, the map screen, is saved to
# demo/screen.png (and its sound, the touch beeps of the taps, to
# demo/session.wav).
# Extra arguments go to tavrin (see: build/demo/apps/tavrin/tavrin --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/demo}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNAV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tavrin mkcard sayprompts mapshot navsim

DEVICE=demo/device
rm -rf "$DEVICE"
"$BUILD_DIR"/tools/cardbuilder/mkcard --region=de --demo-poi-sets \
  --texts=tools/cardbuilder/texts/en.txt,tools/cardbuilder/texts/fr.txt,tools/cardbuilder/texts/de.txt \
  demo/town.osm "$DEVICE/Storage Card"

# The town's map as the renderer draws it, flat and tilted.
"$BUILD_DIR"/tools/mapshot/mapshot "$DEVICE/Storage Card" --center 48.008,8.02 --denominator 20000 \
  --size 800x480 demo/map.png >/dev/null
"$BUILD_DIR"/tools/mapshot/mapshot "$DEVICE/Storage Card" --center 48.008,8.02 --denominator 10000 \
  --size 800x480 --tilt --heading 30 demo/map-tilted.png >/dev/null
echo "map drawn to demo/map.png and demo/map-tilted.png"

# An announcement in the card's English voice: on the audio device when
# there is one, otherwise into demo/prompts.wav.
ANNOUNCEMENT=(after_500meter turn_left next_prefix roundabout_2)
if [ "${HEADLESS:-0}" != "1" ] && { [ -n "${PULSE_SERVER:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] || [ -e /dev/snd/pcmC0D0p ]; }; then
  "$BUILD_DIR"/tools/sayprompts/sayprompts "$DEVICE/Storage Card" en "${ANNOUNCEMENT[@]}" || true
else
  "$BUILD_DIR"/tools/sayprompts/sayprompts "$DEVICE/Storage Card" en "${ANNOUNCEMENT[@]}" --wav demo/prompts.wav
  echo "announcement written to demo/prompts.wav"
fi

# A drive across the town at 40 km/h through the navigation engine: what
# the driver hears, line by line, and its sound in demo/drive.wav.
"$BUILD_DIR"/tools/navsim/navsim "$DEVICE/Storage Card" 48.0052,7.9870 48.0250,8.0200 --kmh 40 \
  --wav demo/drive.wav
echo "drive recorded to demo/drive.wav"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${HEADLESS:-0}" != "1" ]; then
  exec "$BUILD_DIR"/apps/tavrin/tavrin --root "$DEVICE" "$@"
fi

cat > demo/headless-session.txt <<'SCRIPT'
# A short session: OK on the start-up notice, a tap at the top for the
# button bar over the map, then the user closes the program.
800 tap 680 380
2500 tap 400 30
3500 quit
SCRIPT
exec "$BUILD_DIR"/apps/tavrin/tavrin --root "$DEVICE" --headless \
  --script demo/headless-session.txt --screenshot demo/screen.png --wav demo/session.wav "$@"
