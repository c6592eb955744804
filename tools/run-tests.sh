#!/usr/bin/env bash
# Runs the CTest tests of one build tree, all of them or those of one label,
# and reports on an 80-column terminal: a passing test is counted, not
# listed; a failing one shows its output; a skipped one is listed at the end
# with the reason it gave.
#   tools/run-tests.sh BUILD_DIR "what the tree is" [LABEL]
set -euo pipefail
build=$1
label=${2:-$1}
only=()
[ -n "${3:-}" ] && only=(-L "$3")
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

count=$(ctest --test-dir "$build" "${only[@]}" -N | sed -n 's/^Total Tests: *//p')
echo "testing: ${count:-?} tests, $label ($build/)"
status=0
ctest --test-dir "$build" "${only[@]}" -j "$jobs" --output-on-failure 2>&1 |
  awk '
    /^ *Start +[0-9]+: / { next }
    /^Internal ctest changing into directory/ || /^Test project / { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$/ { next }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped/ { next }
    /^The following tests did not run:/ { skipping = 1; next }
    skipping && /^\t/ { next }
    { skipping = 0; print }
  ' || status=1
log="$build/Testing/Temporary/LastTest.log"

# The reasons, from each test's output: GoogleTest's "file:line: Skipped"
# followed by the message, or a script's "SKIPPED: reason".
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; skipped = 0; inreason = 0; next }
  /^<end of output>$/ {
    if (skipped) { if (reason == "") reason = "(no reason given)"; printf "  %s\n      %s\n", name, reason }
    name = ""; next
  }
  name == "" { next }
  /: Skipped$/ { inreason = 1; next }
  /^\[  SKIPPED \]/ { skipped = 1; inreason = 0; next }
  /^SKIPPED: / { skipped = 1; r = $0; sub(/^SKIPPED: /, "", r); reason = r; next }
  inreason { reason = (reason == "" ? $0 : reason " " $0) }
' "$log" > "$build/Testing/skipped.txt"
if [ -s "$build/Testing/skipped.txt" ]; then
  echo "skipped, with the reasons given:"
  cat "$build/Testing/skipped.txt"
fi
exit $status
