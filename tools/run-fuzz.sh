#!/usr/bin/env bash
# Builds the fuzz targets (build-fuzz/, clang with libFuzzer, ASan and UBSan), writes their seed
# corpora and runs each target for SECONDS seconds. Fails on any crash, leak, hang, sanitizer
# report or changed read-only file; the input that did it is left in build-fuzz/artifacts/.
#
#   tools/run-fuzz.sh SECONDS [BUILD_DIR]
#
# FUZZ_SEED fixes the fuzzer's random seed (CI does, so that a run repeats the same inputs and
# a red run can be replayed); without it every run tries new inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build="${2:-build-fuzz}"
jobs="${JOBS:-8}"
seed=()
[ -n "${FUZZ_SEED:-}" ] && seed=("-seed=$FUZZ_SEED")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVOREN_FUZZ=ON -DTALVOREN_BUILD_APP=OFF -DTALVOREN_WERROR=OFF >/dev/null
# Only what the runs need (the dbftool program itself is not).
cmake --build "$build" -j "$jobs" --target table_fuzz memo_fuzz index_fuzz expr_fuzz make_seeds

seeds="$build/seeds"
rm -rf "$seeds"
"$build/tests/fuzz/make_seeds" "$seeds"
mkdir -p "$build/artifacts"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in table memo index expr; do
  corpus="$build/corpus/$target"  # grows from run to run; the seeds are made afresh
  mkdir -p "$corpus"
  extra=()
  [ -f "tests/fuzz/$target.dict" ] && extra+=("-dict=tests/fuzz/$target.dict")
  log="$build/artifacts/$target.log"
  if "$build/tests/fuzz/${target}_fuzz" "$corpus" "$seeds/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=16384 -close_fd_mask=3 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "${seed[@]}" "${extra[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "fuzz $target: ${runs:-?} executions in ${seconds} s, clean"
  else
    echo "fuzz $target: FAILED (see $log)"
    grep -m 20 -E 'ERROR|SUMMARY|runtime error|Test unit written|#[0-9]+ ' "$log" || tail -30 "$log"
    status=1
  fi
done
exit $status
