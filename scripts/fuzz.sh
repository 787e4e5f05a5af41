#!/usr/bin/env bash
# Fuzzes every registered reader for SECONDS each (default 60), one after the
# other, with libFuzzer, AddressSanitizer and UBSan.
# Usage: scripts/fuzz.sh [SECONDS] [FORMATTER_ID]...
#        scripts/fuzz.sh --replay [FORMATTER_ID]...
#   Each reader starts from the sample files in tests/files/<formatterID>/
#   and keeps its growing corpus in build-fuzz/corpus/<formatterID>/.
#   Findings are written to build-fuzz/findings/<formatterID>/; the script
#   ends with status 1 when there is any. Keep a fixed crasher as a sample
#   file in tests/files/<formatterID>/ so that the tests read it from then on.
#   --replay fuzzes nothing: every reader reads every sample file of every
#   format once, under the same sanitizers (what CI runs), so a change that
#   breaks a reader on a known file fails before it lands.
set -euo pipefail
cd "$(dirname "$0")/.."
REPLAY=0
if [ "${1:-}" = "--replay" ]; then
  REPLAY=1
  shift
else
  SECONDS_EACH="${1:-60}"
  shift || true
fi

PACKAGES=(clang libclang-rt-14-dev cmake ninja-build pkg-config
  libtbb-dev libfast-float-dev libfmt-dev nlohmann-json3-dev libpugixml-dev liblcms2-dev libtiff-dev
  libopenimageio-dev openimageio-tools libcli11-dev libgtest-dev libgmock-dev)
missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTINTWELL_BUILD_FUZZ=ON -DTINTWELL_BUILD_TESTS=OFF -DTINTWELL_BUILD_BENCH=OFF \
  -DTINTWELL_BUILD_APP=OFF -DTINTWELL_BUILD_PYTHON=OFF >/dev/null
ninja -C build-fuzz tintwell_reader_fuzzer
FUZZER=build-fuzz/tests/fuzz/tintwell_reader_fuzzer

if [ $# -gt 0 ]; then
  IDS=("$@")
else
  # The registered readers, in registry order.
  mapfile -t IDS < <(TINTWELL_FUZZ_LIST=1 "$FUZZER")
fi

if [ $REPLAY -eq 1 ]; then
  # Every file under tests/files/ but the expected-output records: samples of
  # one format are hostile input for every other reader.
  mapfile -t SAMPLES < <(find tests/files -type f ! -name '*.info.json' | sort)
  mkdir -p build-fuzz/replay
  status=0
  for id in "${IDS[@]}"; do
    log="build-fuzz/replay/$id.log"
    if TINTWELL_FUZZ_FORMATTER="$id" "$FUZZER" -timeout=60 -rss_limit_mb=4096 "${SAMPLES[@]}" >"$log" 2>&1; then
      echo "fuzz replay: $id read ${#SAMPLES[@]} files"
    else
      echo "fuzz replay: $id FAILED on a sample file:" >&2
      grep -E "Running:|ERROR|SUMMARY|runtime error" "$log" | tail -n 20 >&2
      status=1
    fi
  done
  exit $status
fi

status=0
for id in "${IDS[@]}"; do
  corpus="build-fuzz/corpus/$id"
  findings="build-fuzz/findings/$id"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "tests/files/$id" ] && seeds=("tests/files/$id")
  echo "fuzz: $id for ${SECONDS_EACH}s"
  if ! TINTWELL_FUZZ_FORMATTER="$id" "$FUZZER" "$corpus" "${seeds[@]}" \
      -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=4096 -max_len=1048576 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"build-fuzz/fuzz-$id.log" 2>&1; then
    echo "fuzz: $id FOUND a problem: see build-fuzz/fuzz-$id.log and $findings/"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "build-fuzz/fuzz-$id.log" | sed "s/^/fuzz: $id /"
  fi
done
exit $status
