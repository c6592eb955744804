#!/usr/bin/env bash
# Runs every fuzz target side by side for SECONDS (default 20) from the seed
# corpus in fuzz/corpus/<target>, and fails when any of them finds something.
# SECONDS=0 runs nothing. New inputs go to a scratch corpus, not into the repo.
set -euo pipefail
seconds=${1:-20}
build=${FUZZ_BUILD:-build-fuzz}
cd "$(dirname "$0")/.."
root=$PWD
case $build in /*) ;; *) build="$root/$build" ;; esac

if [ "$seconds" -eq 0 ]; then
  echo "fuzzing skipped (FUZZ_SECONDS=0)"
  exit 0
fi

targets=()
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] && targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets in $build/fuzz" >&2
  exit 1
fi

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "fuzzing ${#targets[@]} targets x $seconds s, side by side"
for target in "${targets[@]}"; do
  name=$(basename "$target")
  seeds="fuzz/corpus/${name%_fuzz}"
  mkdir -p "$scratch/$name" "$seeds" "$scratch/$name.cwd"
  # Each target runs in a scratch directory of its own, so no stray file
  # (an ANSI.TAB of the checkout, say) changes what it sees. Its exit status
  # lands in a file, which says that it has ended.
  (
    code=0
    cd "$scratch/$name.cwd" && "$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/" "$scratch/$name" "$root/$seeds" \
        > "$scratch/$name.log" 2>&1 || code=$?
    echo "$code" > "$scratch/$name.status"
  ) &
  pids+=($!)
done

# Each target's line as it ends, in the order they end.
status=0
passed=0
failed=0
declare -A reported=()
# On a terminal, one line counts the seconds while the targets run; a log
# gets only the results.
started=$SECONDS
ticking=0
[ -t 1 ] && ticking=1
while [ ${#reported[@]} -lt ${#targets[@]} ]; do
  sleep 0.2
  if [ "$ticking" -eq 1 ]; then
    printf '\r  %d of %d s...' "$((SECONDS - started))" "$seconds"
  fi
  for target in "${targets[@]}"; do
    name=$(basename "$target")
    [ -z "${reported[$name]+set}" ] && [ -f "$scratch/$name.status" ] || continue
    reported[$name]=1
    [ "$ticking" -eq 1 ] && printf '\r\033[K'
    if [ "$(cat "$scratch/$name.status")" -eq 0 ]; then
      runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name.log" | grep -o '[0-9]*$' || echo "?")
      printf '  %-16s %10s executions in %s s, no findings\n' "$name" "$runs" "$seconds"
      passed=$((passed + 1))
    else
      echo "  $name: FINDING (log follows; the input is saved under $build/)"
      tail -n 60 "$scratch/$name.log"
      status=1
      failed=$((failed + 1))
    fi
  done
done
wait
pids=()
echo "fuzz: $passed passed, $failed failed"
exit $status
