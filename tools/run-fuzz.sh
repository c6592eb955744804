#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 20) from the seed corpus in
# fuzz/corpus/<target>, and fails on the first finding. New inputs go to a
# scratch corpus, not into the repo.
set -euo pipefail
seconds=${1:-20}
build=${FUZZ_BUILD:-build-fuzz}
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
passed=0
failed=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  seeds="fuzz/corpus/${name%_fuzz}"
  mkdir -p "$scratch/$name" "$seeds"
  # Each target runs in a scratch directory of its own, so no stray file
  # (an ANSI.TAB of the checkout, say) changes what it sees.
  mkdir -p "$scratch/$name.cwd"
  if (cd "$scratch/$name.cwd" && "$OLDPWD/$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$OLDPWD/$build/" "$scratch/$name" "$OLDPWD/$seeds") \
        > "$scratch/$name.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $name: $runs executions in ${seconds}s, no findings"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FINDING (log follows; the input is saved under $build/)"
    tail -n 60 "$scratch/$name.log"
    status=1
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
