#!/usr/bin/env bash
# Runs the command-line tools on the demo card and on cards built from the
# real extracts and writes what they print (and digests of the cards they
# build) into a folder; with --against, compares that folder with one
# recorded earlier and fails on any difference. Restructuring changes are
# checked this way: record before, compare after.
#
#   scripts/compare-outputs.sh BUILD_DIR OUT_DIR [--against REF_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
  echo "usage: scripts/compare-outputs.sh BUILD_DIR OUT_DIR [--against REF_DIR]" >&2
  exit 2
fi
B=$1
OUT=$2
REF=${4:-}
[ "${3:-}" = "--against" ] || [ -z "${3:-}" ] || { echo "unknown option $3" >&2; exit 2; }

rm -rf "$OUT"
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

MKCARD=$B/tools/cardbuilder/mkcard
ROUTE=$B/tools/route/route
MAPDUMP=$B/tools/mapdump/mapdump
MATCHLOG=$B/tools/matchlog/matchlog
GPSDUMP=$B/tools/gpsdump/gpsdump
T=$B/tools
TAVRIN=$B/apps/tavrin/tavrin

# run NAME CMD...: stdout, stderr and the exit code of one command.
# Files a command writes are compared by their digests (files_digest).
run() {
  local name=$1; shift
  set +e
  "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
  echo $? >"$OUT/$name.rc"
  # The scratch folder's name changes from run to run, and so does the
  # time mapshot took to draw.
  sed -i -E "s|$WORK|WORK|g; s/ ms=[0-9.]+//" "$OUT/$name.out" "$OUT/$name.err"
  set -e
}

files_digest() {
  local name=$1; shift
  md5sum "$@" | sed "s| $WORK/| |" >"$OUT/$name.md5"
}

card_digest() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum) >"$OUT/$2.md5"
}

run mkcard_demo "$MKCARD" --region=de \
  --texts=tools/cardbuilder/texts/en.txt,tools/cardbuilder/texts/fr.txt,tools/cardbuilder/texts/de.txt \
  demo/town.osm "$WORK/demo"
card_digest "$WORK/demo" card_demo
run mkcard_andorra "$MKCARD" --region=ad --quiet data/osm/andorra.osm.pbf "$WORK/andorra"
card_digest "$WORK/andorra" card_andorra
run mkcard_layout "$MKCARD" layout "$WORK/layout"
card_digest "$WORK/layout" card_layout

DEMO=$WORK/demo
AND=$WORK/andorra
MAP_DEMO=$DEMO/tavrin/db/navimap.zfs
MAP_AND=$AND/tavrin/db/navimap.zfs

run mapdump_demo "$MAPDUMP" "$MAP_DEMO"
run mapdump_demo_s0 "$MAPDUMP" "$MAP_DEMO" --section 0
run mapdump_and "$MAPDUMP" "$MAP_AND"
for s in 1 2 3; do run mapdump_and_s$s "$MAPDUMP" "$MAP_AND" --section $s; done

# Links and nearest links at points spread over each map.
i=0
for p in 7.9900,48.0052 8.0100,48.0150 8.0300,48.0250 7.9700,48.0200 8.0400,48.0000; do
  run mapdump_demo_at$i "$MAPDUMP" "$MAP_DEMO" --at "$p"; i=$((i+1))
done
i=0
for p in 1.5218,42.5063 1.5340,42.5078 1.4870,42.5450 1.6010,42.5440 1.4460,42.4670 1.5590,42.5340; do
  run mapdump_and_at$i "$MAPDUMP" "$MAP_AND" --at "$p"; i=$((i+1))
done
for l in 0,0,0x8001 1,1,0x4002 2,1,5; do
  run mapdump_demo_link_$l "$MAPDUMP" "$MAP_DEMO" --link "$l"
done

# Routes: demo town corners and Andorra valleys, car and truck.
i=0
while read -r from to extra; do
  # shellcheck disable=SC2086
  run route_demo$i "$ROUTE" "$DEMO" "$from" "$to" $extra --geojson "$OUT/route_demo$i.json"
  i=$((i+1))
done <<'PAIRS'
48.0052,7.9900 48.0250,8.0300
48.0250,8.0300 48.0052,7.9900
48.0150,8.0100 48.0000,8.0400 --profile truck --height 4 --weight 12
48.0200,7.9700 48.0000,8.0400 48.0250,8.0300
PAIRS
i=0
while read -r from to extra; do
  # shellcheck disable=SC2086
  run route_and$i "$ROUTE" "$AND" "$from" "$to" $extra --geojson "$OUT/route_and$i.json"
  i=$((i+1))
done <<'PAIRS'
42.5063,1.5218 42.5450,1.4870
42.5450,1.4870 42.4670,1.4460
42.5440,1.6010 42.5063,1.5218
42.4670,1.4460 42.5340,1.5590 --profile truck --height 3.5 --weight 20
42.5078,1.5340 42.5440,1.6010 42.5450,1.4870
PAIRS

# A drive along the first Andorra route at 15 m/s, one fix a second with a
# fixed pseudo-random error of a few metres, replayed through the matcher.
python3 scripts/geojson-to-nmea.py "$OUT/route_and0.json" >"$WORK/and0.nmea"
run matchlog_and0 "$MATCHLOG" "$AND" "$WORK/and0.nmea"
python3 scripts/geojson-to-nmea.py "$OUT/route_demo0.json" >"$WORK/demo0.nmea"
run matchlog_demo0 "$MATCHLOG" "$DEMO" "$WORK/demo0.nmea"

run gpsdump_drive "$GPSDUMP" tests/data/positioning/drive.nmea
run matchlog_drive "$MATCHLOG" "$DEMO" tests/data/positioning/drive.nmea
for f in tests/data/positioning/*.nmea; do
  n=$(basename "$f" .nmea)
  run matchlog_demo_$n "$MATCHLOG" "$DEMO" "$f"
done

# The other programs: the demo card as the demo builds it, its pictures,
# prompts, drives, roads, junction views, plans, conversions and sheets.
run mkcard_demo_poi "$MKCARD" --region=de --demo-poi-sets \
  --texts=tools/cardbuilder/texts/en.txt,tools/cardbuilder/texts/fr.txt,tools/cardbuilder/texts/de.txt \
  demo/town.osm "$WORK/demopoi"
card_digest "$WORK/demopoi" card_demo_poi
run mkstrings "$B/tools/cardbuilder/mkstrings" "$WORK/strings.arc" \
  tools/cardbuilder/texts/en.txt tools/cardbuilder/texts/de.txt
files_digest mkstrings_arc "$WORK/strings.arc"
run mapshot_flat "$T/mapshot/mapshot" "$DEMO" --center 48.008,8.02 --denominator 20000 --size 800x480 \
  --labels-out "$OUT/mapshot_flat.labels" "$WORK/flat.png"
run mapshot_tilted "$T/mapshot/mapshot" "$DEMO" --center 48.008,8.02 --denominator 10000 --size 800x480 \
  --tilt --heading 30 "$WORK/tilted.png"
run mapshot_and "$T/mapshot/mapshot" "$AND" --center 42.5063,1.5218 --denominator 50000 --size 480x272 \
  --scheme night --from 42.5063,1.5218 --to 42.5450,1.4870 "$WORK/and.png"
files_digest mapshot_png "$WORK/flat.png" "$WORK/tilted.png" "$WORK/and.png"
run sayprompts "$T/sayprompts/sayprompts" "$DEMO" en after_500meter turn_left next_prefix roundabout_2 \
  --wav "$WORK/prompts.wav"
run navsim_demo "$T/navsim/navsim" "$DEMO" 48.0052,7.9870 48.0250,8.0200 --kmh 40 --wav "$WORK/drive.wav"
run navsim_wrong "$T/navsim/navsim" "$DEMO" 48.0052,7.9870 48.0250,8.0200 --kmh 50 --wrong-turn 2
files_digest sound_wav "$WORK/prompts.wav" "$WORK/drive.wav"
i=0
for p in 48.0052,7.9900 48.0150,8.0100 48.0300,7.9820; do
  run roadinfo_demo$i "$T/roadinfo/roadinfo" "$DEMO" "$p"; i=$((i+1))
done
run roadinfo_and "$T/roadinfo/roadinfo" "$AND" 42.5063,1.5218 --profile truck --heading 90
run jview_list "$T/jview/jview" "$DEMO" --list
run jview_show "$T/jview/jview" "$DEMO" --show 1 --out "$WORK/jview.png"
files_digest jview_png "$WORK/jview.png"
run routeplan_demo "$T/routeplan/routeplan" "$DEMO" 48.0052,7.9900 48.0250,8.0300 48.0150,8.0100 \
  48.0000,8.0400 --optimise
run coordconv_osgb "$T/coordconv/coordconv" --from osgb 530000 180000
run coordconv_local "$T/coordconv/coordconv" --to local:48.0,8.0 48.01 8.02
run gfxsheet_text "$T/gfxsheet/gfxsheet" text --halo "Tavrin 12 km" "$WORK/text.png"
files_digest gfxsheet_png "$WORK/text.png"

# The program itself: the demo's headless drive through the motorway exit.
"$ROUTE" "$DEMO" 48.0300,7.9820 48.0250,7.9937 --nmea "$WORK/full.nmea" --kmh 80 >/dev/null
awk '/RMC/ { n++ } { print } n == 20 { exit }' "$WORK/full.nmea" >"$WORK/drive.nmea"
# No timed state step: what it catches of the map's animations depends on
# the machine's load; the state line of each shown fix does not.
printf '800 tap 680 380\n300000 quit\n' >"$WORK/session.txt"
mkdir -p "$WORK/device"
cp -r "$DEMO" "$WORK/device/Storage Card"
run tavrin_drive "$TAVRIN" --root "$WORK/device" --headless --script "$WORK/session.txt" \
  --gps-log "$WORK/drive.nmea" --destination 48.0250,7.9937 --shots "$WORK/shots"
# The time of each line and the map scale, which steps towards its target
# with the frames the render thread finishes in time, vary from run to run;
# so does the junction view's state, whose display time runs on the clock
# while the log is paced by the screen.
untimed() { sed -E 's/ (t|scale|jv|picture)=[^ ]*//g' "$1" >"$2"; }
untimed "$OUT/tavrin_drive.out" "$OUT/tavrin_drive.untimed"
rm "$OUT/tavrin_drive.out"
untimed "$WORK/shots/shots.txt" "$OUT/tavrin_shots.txt"

if [ -n "$REF" ]; then
  if diff -r "$REF" "$OUT" >"$WORK/diff.txt"; then
    echo "compare-outputs: identical to $REF ($(ls "$OUT" | wc -l) files)"
  else
    head -50 "$WORK/diff.txt"
    echo "compare-outputs: DIFFERENT from $REF" >&2
    exit 1
  fi
else
  echo "compare-outputs: recorded $(ls "$OUT" | wc -l) files in $OUT"
fi
