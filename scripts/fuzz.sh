#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, libFuzzer under clang 19 with AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh <target> <seconds>   one target, e.g. `scripts/fuzz.sh json 600`
#   scripts/fuzz.sh all <seconds>        every target at once, one process each
#   scripts/fuzz.sh build                build only
#
# A run starts from the seed corpus in fuzz/corpus/<target>/ (which it never changes) and keeps
# what it finds in build-fuzz/corpus/<target>/. A crash, leak or sanitizer report ends the run
# with a non-zero status and leaves the input as build-fuzz/artifacts/<target>/crash-*;
# replay it with `build-fuzz/<target>_fuzz <file>`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${QUARN_FUZZ_BUILD_DIR:-$root/build-fuzz}

usage() {
  echo "usage: scripts/fuzz.sh <target>|all <seconds>  |  scripts/fuzz.sh build" >&2
  exit 2
}
[ $# -ge 1 ] || usage

cxx=${QUARN_FUZZ_CXX:-clang++-19}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx is missing (scripts/setup.sh installs clang-19 and libclang-rt-19-dev)" >&2
  exit 1
fi
cmake -S fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= >/dev/null
ninja -C "$out" >/dev/null
[ "$1" = build ] && exit 0
[ $# -eq 2 ] || usage
seconds=$2

targets=()
if [ "$1" = all ]; then
  for f in fuzz/*_fuzz.cpp; do
    name=${f#fuzz/}
    targets+=("${name%_fuzz.cpp}")
  done
else
  [ -x "$out/$1_fuzz" ] || { echo "fuzz: no target $1 (fuzz/$1_fuzz.cpp)" >&2; exit 2; }
  targets=("$1")
fi

run_one() {
  local name=$1
  local work=$out/corpus/$name artifacts=$out/artifacts/$name
  mkdir -p "$work" "$artifacts"
  # -rss_limit_mb and -malloc_limit_mb make a runaway allocation a finding; -timeout one that hangs.
  "$out/${name}_fuzz" "$work" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    >"$out/$name.log" 2>&1
}

pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $t: no finding in ${seconds}s (${runs:-?} inputs)"
  else
    echo "fuzz $t: FINDING (log: $out/$t.log)"
    tail -n 40 "$out/$t.log"
    status=1
  fi
done
exit $status
