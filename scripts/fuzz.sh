#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a while:
#   fuzz.sh [SECONDS] [TARGET...]    (default 60 seconds; targets: script expr list runaway)
# The committed corpus (fuzz/corpus/TARGET) and seeds made from the test scripts are read;
# new inputs go to build-fuzz/new/TARGET, crashes to build-fuzz/crashes/TARGET. Fails
# when a target finds a crash, a leak, a hang or a sanitizer report, or (runaway) a run
# that overruns its time budget or grows its live heap past its bound.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(script expr list runaway)

# The runaway target stops a run itself after 1.5 s or 512 MB of live heap and says
# why; the fuzzer's own limits stay above those, as a backstop that names no generator.
# Its inputs are parameters and a fragment of at most 512 bytes.
options_for() {
  case $1 in
    runaway) echo -timeout=30 -rss_limit_mb=4096 -max_len=600 ;;
    *) echo -timeout=10 ;;
  esac
}

build=$root/build-fuzz
CC=clang CXX=clang++ "$root/scripts/build.sh" "$build" -DMOX_FUZZ=ON -DMOX_IDE=OFF \
  -DMOX_TESTS=OFF -DMOX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
python3 "$root/fuzz/make_seeds.py" "$root" "$build/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in "${targets[@]}"; do
  echo "=== fuzz_$target for $seconds s"
  mkdir -p "$build/new/$target" "$build/crashes/$target" "$root/fuzz/corpus/$target"
  # shellcheck disable=SC2046 # the options are words
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" $(options_for "$target") -print_final_stats=1 \
    -dict="$root/fuzz/mox.dict" -artifact_prefix="$build/crashes/$target/" \
    "$build/new/$target" "$root/fuzz/corpus/$target" "$build/seeds/$target" \
    >"$build/fuzz_$target.log" 2>&1 || status=1
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ +DONE" "$build/fuzz_$target.log" || true
  if [ $status -ne 0 ]; then
    tail -n 60 "$build/fuzz_$target.log"
    grep -F "RUNAWAY" "$build/fuzz_$target.log" || true
    break
  fi
done
exit $status
