#!/usr/bin/env bash
# Installs what is needed, builds, builds the demo card from the made-up
# town in demo/town.osm and starts Tavrin
# on it: in a window when a display is available, otherwise headless
# through the user session of demo/session.txt (the truck chosen, an
# address typed and guided to along a receiver log from the route tool,
# the route guide, a detour, fuel stations nearby, home stored, a setting
# changed, music played, quit), a picture of each step in demo/shots/;
# its last screen is saved to demo/screen.png (and its sound to
# demo/session.wav). Before that Melvorn, the PC updater, copies an update
# made from the demo card onto a card image (demo/melvorn/).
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

rm -rf demo/shots
mkdir -p demo/shots

# The session's receiver log: the route tool's 1 Hz drive from the
# motorway through exit 12 towards the address the session searches
# (Gartenstrasse 9), its first fix held for 16 s (while the truck is
# chosen and the address typed), 32 fixes driven at 80 km/h, the last
# held for the rest of the session; held fixes report no speed.
"$BUILD_DIR"/tools/route/route "$DEVICE/Storage Card" 48.0300,7.9820 48.00738,7.9880 \
  --nmea demo/drive-full.nmea --kmh 80 >/dev/null
awk -v STAND=16 -v DRIVE=32 -v REST=200 '
function xor8(a, b,   r, bit, i) {
  r = 0; bit = 1
  for (i = 0; i < 8; i++) { if (a % 2 != b % 2) r += bit; a = int(a / 2); b = int(b / 2); bit *= 2 }
  return r
}
function emit(body,   sum, i) {
  sum = 0
  for (i = 1; i <= length(body); i++) sum = xor8(sum, ord[substr(body, i, 1)])
  printf "$%s*%02X\r\n", body, sum
}
function join(f, n,   s, i) { s = f[1]; for (i = 2; i <= n; i++) s = s "," f[i]; return s }
function fix(g, r, held,   t, f, n) {
  t = sprintf("%02d%02d%02d.00", 8 + int(clock / 3600), int(clock / 60) % 60, clock % 60)
  n = split(g, f, ","); f[2] = t; emit(join(f, n))
  n = split(r, f, ","); f[2] = t; if (held) f[8] = "0.00"; emit(join(f, n))
  clock++
}
BEGIN { for (i = 1; i < 128; i++) ord[sprintf("%c", i)] = i }
{ sub(/\r$/, ""); sub(/^\$/, ""); sub(/\*[0-9A-Fa-f][0-9A-Fa-f]$/, "") }
/^GPGGA/ { gga = $0; next }
/^GPRMC/ && n < DRIVE { n++; G[n] = gga; R[n] = $0 }
END {
  for (i = 0; i < STAND; i++) fix(G[1], R[1], 1)
  for (i = 1; i <= n; i++) fix(G[i], R[i], 0)
  for (i = 0; i < REST; i++) fix(G[n], R[n], 1)
}' demo/drive-full.nmea > demo/drive.nmea
rm -f demo/drive-full.nmea

# The device's music folder: one short MP3 of a few notes, a tone written
# as a WAV file here and encoded by lame.
MUSIC="$DEVICE/Storage Card/music"
mkdir -p "$MUSIC"
LC_ALL=C awk -v rate=22050 '
function le(v, n) { for (; n > 0; n--) { printf "%c", v % 256; v = int(v / 256) } }
BEGIN {
  n = split("262 330 392 523 392 330 262 196 262 330 392 523", note); per = int(rate * 0.5); total = n * per
  printf "RIFF"; le(36 + 2 * total, 4); printf "WAVEfmt "; le(16, 4); le(1, 2); le(1, 2)
  le(rate, 4); le(2 * rate, 4); le(2, 2); le(16, 2); printf "data"; le(2 * total, 4)
  for (k = 1; k <= n; k++) for (i = 0; i < per; i++) {
    v = int(8000 * sin(6.2831853 * note[k] * i / rate)); le(v < 0 ? v + 65536 : v, 2)
  }
}' > "$MUSIC/tone.wav"
lame --quiet "$MUSIC/tone.wav" "$MUSIC/Lindenau Waltz.mp3"
rm -f "$MUSIC/tone.wav"

# The session (demo/session.txt): the truck chosen at the start-up notice
# and its profile set, an address typed and guided to along the drive,
# the route guide, a detour, fuel stations nearby, home stored, automatic
# zoom switched off and the music folder played, then quit. The demo
# device is the truck edition; its music player is switched on (feature
# byte 375) for the music step.
"$BUILD_DIR"/apps/tavrin/tavrin --root "$DEVICE" --headless --feature=375:1 \
  --script demo/session.txt --screenshot demo/screen.png --wav demo/session.wav \
  --gps-log demo/drive.nmea "$@" | tee demo/shots/session.out
echo "session shown in demo/shots/ ($(ls demo/shots | grep -c png) pictures), its sound in demo/session.wav," \
  "what the program printed in demo/shots/session.out"
