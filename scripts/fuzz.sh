#!/usr/bin/env bash
# Runs every libFuzzer target in a fuzz build for a while and reports what each found.
# Usage: fuzz.sh BUILD_DIR SECONDS. Each target starts from its seeds in tests/fuzz/seeds and from
# what earlier runs in the same build directory discovered. Exits non-zero when any target found
# an input that crashes, hangs, leaks or trips a sanitizer; such inputs are kept in
# BUILD_DIR/fuzz-findings/<target>/ and their paths printed.
set -uo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?build directory}
seconds=${2:?seconds per target}
targets=(fuzz_bridge fuzz_placement fuzz_settings_file fuzz_url fuzz_page_sound)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

summary=()
failed=0
for target in "${targets[@]}"; do
  binary="$build_dir/tests/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $binary is missing; build the lumaro_fuzz target first" >&2
    exit 2
  fi
  corpus="$build_dir/fuzz-corpus/$target"
  findings="$build_dir/fuzz-findings/$target"
  log="$build_dir/fuzz-logs/$target.log"
  # Findings of an earlier run are that run's; this one reports only its own.
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "fuzz: $target for ${seconds}s"
  "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "tests/fuzz/seeds/$target" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$findings" -type f | sort)
  count=$(printf '%s' "$found" | grep -c . || true)
  if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then
    # A crash of the fuzzer itself, or of the target before any input ran.
    count=1
    found="$log"
  fi
  summary+=("$target: ${runs:-0} runs, $count findings")
  if [ "$count" -ne 0 ]; then
    failed=1
    echo "fuzz: $target failed (exit $status); its output is in $log"
    tail -n 40 "$log"
    printf '  %s\n' $found
  fi
done

echo "fuzz summary:"
printf '  %s\n' "${summary[@]}"
exit "$failed"
