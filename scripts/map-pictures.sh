#!/usr/bin/env bash
# Draws the pictures to look at after a change to the map or the screens:
# the map of Liechtenstein and Andorra at 1, 4, 16 and 64 metres per pixel,
# flat and tilted, by day and at night (mapshot, with the labels it placed
# beside each picture), and drives through the demo town's motorway exit and
# its roundabout at 800x480, 480x272 and 320x240, in 3D and north-up by day
# and in 3D at night (tavrin --shots), and through roundabouts in
# Liechtenstein and Andorra on a December evening (state lines checked);
# the destination search pages (cities and regions), the street steps
# (street keyboard, street cities, house numbers) and the point searches
# (nearby, by name, categories) at the three sizes.
#
#   scripts/map-pictures.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR (default build/test) must hold mkcard, mapshot, route and
# tavrin; OUT_DIR (default artefacts/map-pictures) is emptied first. Run it
# after the suite, before landing a change to the map or the screens.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/test}
OUT=${2:-artefacts/map-pictures}
MKCARD=$BUILD/tools/cardbuilder/mkcard
MAPSHOT=$BUILD/tools/mapshot/mapshot
ROUTE=$BUILD/tools/route/route
TAVRIN=$BUILD/apps/tavrin/tavrin
for exe in "$MKCARD" "$MAPSHOT" "$ROUTE" "$TAVRIN"; do
  [ -x "$exe" ] || { echo "map-pictures: $exe is not built" >&2; exit 2; }
done

rm -rf "$OUT"
mkdir -p "$OUT/cards" "$OUT/map" "$OUT/drive"
TEXTS=tools/cardbuilder/texts/en.txt,tools/cardbuilder/texts/de.txt

# The map: place, centre; each scale flat (north up) and tilted (heading
# 30), by day (scheme 0) and at night.
for place in liechtenstein:47.1400,9.5200 andorra:42.5075,1.5218; do
  name=${place%%:*}
  centre=${place#*:}
  card=$OUT/cards/$name
  "$MKCARD" "data/osm/$name.osm.pbf" "$card" >"$OUT/cards/$name.txt" 2>&1
  for mpp in 1 4 16 64; do
    for view in flat tilted; do
      orient=(--north-up)
      [ "$view" = tilted ] && orient=(--heading 30 --tilt)
      for scheme in day night; do
        s=0
        [ "$scheme" = night ] && s=night
        base=$OUT/map/$name-${mpp}m-$view-$scheme
        "$MAPSHOT" "$card" --center "$centre" --scale "$mpp" --size 800x480 "${orient[@]}" --scheme "$s" \
          --labels-out "$base.labels.txt" "$base.png" >/dev/null
      done
    done
  done
done

# The drive: on the demo town's motorway, off at exit 12, south through
# the Marktkreisel roundabout: the route tool's 1 Hz log from a little before
# the exit to just past the roundabout (whole GGA + RMC pairs).
device=$OUT/cards/town-device
"$MKCARD" --region=de --texts="$TEXTS" demo/town.osm "$device/Storage Card" >"$OUT/cards/town.txt" 2>&1
"$ROUTE" "$device/Storage Card" 48.0300,7.9700 48.0100,7.9950 --nmea "$OUT/drive/full.nmea" --kmh 70 \
  >"$OUT/drive/route.txt"
awk '/GGA/ { n++ } n >= 65 && n <= 185 { print }' "$OUT/drive/full.nmea" >"$OUT/drive/drive.nmea"

# Taps per screen: OK on the start-up notice; the button bar's opener and
# its day/night button (night, as a driver would choose it).
taps() {
  case "$1" in
    480x272) echo "400 220|240 20|303 20" ;;
    320x240) echo "270 200|160 20|223 20" ;;
    *) echo "680 380|400 35|494 35" ;;
  esac
}

# Each run waits on the program's timers far more than it computes: all at
# once, each on a device folder of its own.
pids=()
runs=()
for screen in 800x480 480x272 320x240; do
  for mode in 3d-day north-day 3d-night; do
    run=$OUT/drive/$screen-$mode
    mkdir -p "$run"
    cp -r "$device" "$run/device"
    IFS='|' read -r ok opener daynight <<<"$(taps "$screen")"
    {
      echo "900 tap $ok"
      if [ "${mode#*-}" = night ]; then
        echo "1500 tap $opener"
        echo "2200 tap $daynight"
      fi
      echo "600000 quit"
    } >"$run/script.txt"
    "$TAVRIN" --root "$run/device" --headless --screen="$screen" --view "${mode%-*}" \
      --script "$run/script.txt" --gps-log "$OUT/drive/drive.nmea" --destination 48.0100,7.9950 \
      --shots "$run/shots" >"$run/out.txt" 2>&1 &
    pids+=($!)
    runs+=("$run")
  done
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "map-pictures: the drive in ${runs[$i]} failed (${runs[$i]}/out.txt)" >&2
    status=1
  fi
  rm -rf "${runs[$i]}/device"
done

# Real roads on an evening in December: through three roundabouts or more
# in Liechtenstein and in Andorra (place, route, metres of it driven,
# destination), at each size; the state lines are checked as a driver
# would look at them (scripts/lib/check-drive.awk).
pids=()
runs=()
for drive in "liechtenstein 47.2000,9.5200 47.1050,9.5250 10000 11500" \
  "andorra 42.5430,1.7330 42.4637,1.4912 29600 31650"; do
  read -r name from to cutFrom cutTo <<<"$drive"
  device=$OUT/cards/$name-device
  "$MKCARD" --zone=auto --texts="$TEXTS" "data/osm/$name.osm.pbf" "$device/Storage Card" \
    >"$OUT/cards/$name-device.txt" 2>&1
  "$ROUTE" "$device/Storage Card" "$from" "$to" --nmea "$OUT/drive/$name-full.nmea" --kmh 50 \
    --start 2026-12-15T19:30:00Z --instructions >"$OUT/drive/$name-route.txt"
  awk -v FROM="$cutFrom" -v TO="$cutTo" -f scripts/lib/nmea-cut.awk "$OUT/drive/$name-full.nmea" \
    >"$OUT/drive/$name.nmea"
  for screen in 800x480 480x272 320x240; do
    run=$OUT/drive/$name-$screen
    mkdir -p "$run"
    cp -r "$device" "$run/device"
    IFS='|' read -r ok _ _ <<<"$(taps "$screen")"
    printf '900 tap %s\n600000 quit\n' "$ok" >"$run/script.txt"
    "$TAVRIN" --root "$run/device" --headless --screen="$screen" --view 3d --script "$run/script.txt" \
      --gps-log "$OUT/drive/$name.nmea" --destination "$to" --shots "$run/shots" >"$run/out.txt" 2>&1 &
    pids+=($!)
    runs+=("$run")
  done
done
for i in "${!pids[@]}"; do
  run=${runs[$i]}
  if ! wait "${pids[$i]}"; then
    echo "map-pictures: the drive in $run failed ($run/out.txt)" >&2
    status=1
  elif ! awk -v NIGHT=1 -v MIN_ROUNDABOUTS=3 -f scripts/lib/check-drive.awk "$run/shots/shots.txt" \
    >"$run/check.txt"; then
    echo "map-pictures: the drive in $run shows faults:" >&2
    cat "$run/check.txt" >&2
    status=1
  fi
  [ -f "$run/check.txt" ] && grep "^drive:" "$run/check.txt" | sed "s|^|$(basename "$run"): |"
  rm -rf "$run/device"
done
# The destination search pages at each size (tavrin --showcase): the
# demo town's cities, all and by typed letters, the region input on a
# card of three countries, and the town's points of interest (nearest
# first with icons, distance labels and addresses; by name, typed letter
# by letter; the categories); their rows are in each run's out.txt.
mkdir -p "$OUT/search"
regions_device=$OUT/cards/three-countries-device
"$MKCARD" --texts="$TEXTS" tests/data/osm/three_countries.osm "$regions_device/Storage Card" \
  >"$OUT/cards/three-countries.txt" 2>&1
for shot in "cities 800x480 town" "cities:vi 480x272 town" "cities:ki 320x240 town" \
  "cities:li 800x480 town" "cities 480x272 town" "cities 320x240 town" \
  "regions 800x480 three" "regions:ca 480x272 three" "regions:de 320x240 three" \
  "regions 480x272 three" "regions 320x240 three" "cities:pa 320x240 three" \
  "nearby 800x480 town" "nearby 480x272 town" "nearby 320x240 town" \
  "poinames:Ho 800x480 town" "poinames:C 480x272 town" "poinames:Ra 320x240 town" \
  "categories 800x480 town" "categories:ho 480x272 town" "categories:to 320x240 town"; do
  read -r showcase screen card <<<"$shot"
  device=$OUT/cards/town-device
  [ "$card" = three ] && device=$regions_device
  name=${showcase/:/-}-$card-$screen
  printf '3000 shot %s\n3100 quit\n' "$OUT/search/$name.png" >"$OUT/search/$name-script.txt"
  if ! "$TAVRIN" --root "$device" --headless --screen="$screen" --script "$OUT/search/$name-script.txt" \
    --showcase "$showcase" >"$OUT/search/$name-out.txt" 2>&1; then
    echo "map-pictures: the showcase $showcase on $screen failed ($OUT/search/$name-out.txt)" >&2
    status=1
  fi
done
# The street steps on the demo town: the street keyboard after typed
# letters (the keys the showcase tests tap), the street cities of a street
# that splits in the town, and the house-number pages with their ranges.
for shot in "keyboard:276|800x480|3000 tap 676 347;3200 tap 202 268;3400 tap 281 268" \
  "keyboard:276|480x272|3000 tap 402 194;3200 tap 120 149;3400 tap 167 149" \
  "keyboard:276|320x240|3000 tap 139 176" \
  "streetcities:Lerchenweg:Lindenau|800x480|" "streetcities:Lerchenweg:Lindenau|480x272|" \
  "streetcities:Lerchenweg:Lindenau|320x240|" "housenumber:Gartenstrasse|800x480|" \
  "housenumber:Gartenstrasse|480x272|" "housenumber:Gartenstrasse|320x240|" \
  "housenumber:Lerchenweg:Lindenau|800x480|"; do
  IFS='|' read -r showcase screen taps <<<"$shot"
  name=${showcase//:/-}-town-$screen
  { [ -n "$taps" ] && tr ';' '\n' <<<"$taps"
    printf '3600 shot %s\n3700 quit\n' "$OUT/search/$name.png"; } >"$OUT/search/$name-script.txt"
  if ! "$TAVRIN" --root "$OUT/cards/town-device" --headless --screen="$screen" \
    --script "$OUT/search/$name-script.txt" --showcase "$showcase" >"$OUT/search/$name-out.txt" 2>&1; then
    echo "map-pictures: the showcase $showcase on $screen failed ($OUT/search/$name-out.txt)" >&2
    status=1
  fi
done

echo "map-pictures: $(find "$OUT" -name '*.png' | wc -l) pictures in $OUT"
exit $status
