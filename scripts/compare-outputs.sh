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

# run NAME CMD...: stdout, stderr and the exit code of one command.
run() {
  local name=$1; shift
  set +e
  "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
  echo $? >"$OUT/$name.rc"
  set -e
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
