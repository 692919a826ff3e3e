#!/usr/bin/env bash
# Installs what is needed, builds, builds the demo card from the made-up
# town in demo/town.osm and starts Tavrin
# on it: in a window when a display is available, otherwise headless with
# a short scripted drive through the town's motorway exit (--destination,
# a receiver log from the route tool) that writes each shown fix to
# demo/shots/ (NNNN.png and the state lines in shots.txt); its last screen
# is saved to demo/screen.png (and its sound to demo/session.wav). Before
# that Melvorn, the PC updater, copies an update made from the demo card
# onto a card image (demo/melvorn/).
# Extra arguments go to tavrin (see: build/demo/apps/tavrin/tavrin --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/demo}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNAV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tavrin mkcard sayprompts mapshot navsim route rdsreplay melvorn

DEVICE=demo/device
rm -rf "$DEVICE"
"$BUILD_DIR"/tools/cardbuilder/mkcard --region=de --demo-poi-sets --tmc-synth=12,10 \
  --texts=tools/cardbuilder/texts/en.txt,tools/cardbuilder/texts/fr.txt,tools/cardbuilder/texts/de.txt \
  demo/town.osm "$DEVICE/Storage Card"
# Traffic for the town's main roads, read by the program at start.
gzip -c demo/traffic.xml > "$DEVICE/Storage Card/itis.xml.gz"
# The device's FM tuner is simulated on a band of two stations: one
# without RDS and the town's traffic station, which the tuner finds and
# keeps to (the program keeps traffic messages only with a tuner).
"$BUILD_DIR"/tools/rdsreplay/rdsreplay --encode demo/tmc_station.txt -o "$DEVICE/tmc.groups"
printf '921 9\n1003 12 tmc.groups\n' > "$DEVICE/band.txt"
printf 'tuner_band=band.txt\n' > "$DEVICE/host.ini"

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

# Melvorn updates a card from a package made of the demo card's program
# folder and map: the card is a disk image the card builder writes and a
# folder for its volume. Its screens at each state go to demo/melvorn/.
UPDATE=demo/melvorn
rm -rf "$UPDATE"
mkdir -p "$UPDATE/mapdata/tavrin/db" "$UPDATE/card"
cp -r "$DEVICE/Storage Card/tavrin/app" "$UPDATE/mapdata/tavrin/app"
cp "$DEVICE/Storage Card/tavrin/db/navimap.zfs" "$DEVICE/Storage Card/tavrin/db/navimap.inf" \
  "$UPDATE/mapdata/tavrin/db/"
"$BUILD_DIR"/tools/cardbuilder/mkcard disk --serial=DEMO0001 "$UPDATE/disk.img"
"$BUILD_DIR"/apps/melvorn/melvorn --disk "$UPDATE/disk.img" --card-root "$UPDATE/card" \
  --package "$UPDATE/mapdata" --tick-ms 100 --shot "$UPDATE/update.png"
echo "card updated by Melvorn in $UPDATE/card (its screens in $UPDATE/update-NN.png)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${HEADLESS:-0}" != "1" ]; then
  exec "$BUILD_DIR"/apps/tavrin/tavrin --root "$DEVICE" "$@"
fi

# The drive: the route tool's 1 Hz receiver log along the route from the
# motorway through exit 12 into the town, its first 20 fixes.
"$BUILD_DIR"/tools/route/route "$DEVICE/Storage Card" 48.0300,7.9820 48.0250,7.9937 \
  --nmea demo/drive-full.nmea --kmh 80 >/dev/null
awk '/RMC/ { n++ } { print } n == 20 { exit }' demo/drive-full.nmea > demo/drive.nmea
rm -f demo/drive-full.nmea
rm -rf demo/shots

cat > demo/headless-session.txt <<'SCRIPT'
# OK on the start-up notice, the state line once the map shows; the
# program ends by itself after the drive's last fix is shown.
800 tap 680 380
1500 state
300000 quit
SCRIPT
"$BUILD_DIR"/apps/tavrin/tavrin --root "$DEVICE" --headless \
  --script demo/headless-session.txt --screenshot demo/screen.png --wav demo/session.wav \
  --gps-log demo/drive.nmea --destination 48.0250,7.9937 --shots demo/shots "$@"
echo "drive shown in demo/shots/ ($(ls demo/shots | grep -c png) pictures, state lines in demo/shots/shots.txt)"
