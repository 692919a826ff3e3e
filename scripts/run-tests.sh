#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite; then builds
# the binaries that hold the thread tests with ThreadSanitizer (in
# TSAN_BUILD_DIR, BUILD_DIR-tsan by default) and runs those suites.
#
#   scripts/run-tests.sh [--cores N]
#
# --cores N builds and runs pinned to the first N cores (taskset) with N
# jobs, as on a machine that has only N: run it with 2 before landing a
# change, since the suite must pass there too. BUILD_DIR and JOBS choose
# the build folder and the job count otherwise; CTest runs twice JOBS
# tests at once (TEST_JOBS), since the tests that run the program spend
# most of their time waiting on its timers.
set -euo pipefail
cd "$(dirname "$0")/.."

CORES=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cores)
      [ $# -ge 2 ] || { echo "--cores needs a number" >&2; exit 2; }
      CORES=$2
      shift 2
      ;;
    --cores=*)
      CORES=${1#--cores=}
      shift
      ;;
    -h|--help)
      sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "unknown argument: $1" >&2
      exit 2
      ;;
  esac
done

PIN=()
if [ -n "$CORES" ]; then
  if ! [[ "$CORES" =~ ^[1-9][0-9]*$ ]]; then
    echo "--cores needs a positive number, not '$CORES'" >&2
    exit 2
  fi
  if [ "$CORES" -gt "$(nproc --all)" ]; then
    echo "this machine has only $(nproc --all) cores" >&2
    exit 2
  fi
  PIN=(taskset -c "0-$((CORES - 1))")
  JOBS=$CORES
fi

scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DNAV_SANITIZE=ON -DNAV_WERROR=ON -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
"${PIN[@]}" cmake --build "$BUILD_DIR" -j "$JOBS"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
TEST_JOBS=${TEST_JOBS:-$((JOBS * 2))}
"${PIN[@]}" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$TEST_JOBS"

# The thread suites again under ThreadSanitizer: threads and condition
# variables, the message queue, the service loop, the search workers and
# the engine that stops them, the menu pages' workers. Only their binaries are built (about two
# minutes from cold on two cores).
TSAN_BUILD_DIR=${TSAN_BUILD_DIR:-$BUILD_DIR-tsan}
TSAN_SUITES='^(CondVar|WorkerThread|MsgQueue|ServiceLoop|SearchWorkerTest|StreetWorkerTest|EngineTest|StreetStepTest|NameListThreadsTest|NearbyThreadTest|NearbyEngineTest|AddressThreadsTest|EngineAddressesTest|FileCheckThreadTest|GpsStatusThreadTest|GpsDetailThreadTest|TmcStatusThreadsTest|FavouritePaintThreadTest|NearbyCollectorThreadTest|NearbyObjectsPageTest|GuideListTest|OsmGuideListTest|RouteGuideFillThreadTest|RouteDemoTest|PlaceListTest|NearbyPoiListTest|OsmNearbyListTest|LocationFormTest|PoiSetsThreadTest|PoiSetLayerThreadTest|OwnRoutePagesTest|RoutePlanCalcThreadTest|WarnDatabaseThreads|CameraWarnerThreads|CameraVoiceKeys|RestrictionWarnerThreads|WaitTimerTest|TmcLocationIndexTest|TmcDbThreads|TmcMgrThreads|RdsDecoderThreads|RdsReceptionTick|SerialTunersSim|PortTunerLifecycle|WordTunerLifecycle|Kinds/PtSimTest|TunerFactory|GpsTmcLinkTest|GpsTmcSimulatedModule|MediaPlayerThreads|DecoderGraph|EngineCopyThreads|MelvornDialog|MelvornDialogHeld|MelvornDialogText)$'
cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DNAV_TSAN=ON -DNAV_WERROR=ON -DCMAKE_BUILD_TYPE=Sanitize >/dev/null
"${PIN[@]}" cmake --build "$TSAN_BUILD_DIR" -j "$JOBS" --target core_tests search_workers_tests search_engine_tests screens_menu_thread_tests screens_menu_tmc_thread_tests screens_destination_favourites_tests screens_destination_nearby_tests screens_destination_nearby_page_tests screens_destination_guide_tests screens_route_guide_tests screens_route_demo_tests screens_destination_poi_tests screens_destination_location_tests screens_destination_sets_tests screens_route_own_tests screens_route_plan_tests render_tests traffic_tests tmc_index_tests tmc_db_tests tmc_mgr_tests rds_tests tuner_driver_tests tuner_factory_tests media_tests updater_tests melvorn_dialog_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"${PIN[@]}" ctest --test-dir "$TSAN_BUILD_DIR" --output-on-failure --no-tests=error -j "$TEST_JOBS" -R "$TSAN_SUITES"
