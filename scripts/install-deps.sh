#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Skips apt-get when everything is already there.
#   --fuzz  also clang and the libFuzzer runtime, for scripts/run-fuzz.sh
#           (an optional dependency: the normal build does not need them)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libspeex-dev libsdl2-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev libgmock-dev libbenchmark-dev
  libosmium2-dev libprotozero-dev libexpat1-dev libbz2-dev
  espeak-ng libespeak-ng-dev libspeexdsp-dev
  libmpg123-dev  # the music player's MP3 decoder and its resampler (syn123)
  lame           # the media tests make their MP3 files at test time
  proj-bin  # cs2cs: the tests' oracle of the national-grid conversion
)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
