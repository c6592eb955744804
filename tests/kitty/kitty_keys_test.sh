#!/bin/bash
# The terminal program inside a real kitty, on an X server of its own, with
# keys typed as X key events, so that kitty encodes them itself. What the
# decoder's tables cannot show: that kitty's keyboard protocol is taken up,
# that Esc counts at once, that the keys whose legacy forms collide arrive as
# their own PC codes, and that the protocol is given back at exit, so that
# the shell afterwards gets legacy keys again.
#
# Three sessions: "keys" tries the PC keyboard's keys and ends with Ctrl-X;
# "suspend" stops the program from outside, continues it, tries keys again
# and ends with Ctrl+C; "continues" continues it without a stop it sees
# (SIGCONT alone, and SIGSTOP then SIGCONT), tries keys and ends with Ctrl-X.
#
# Exits 77 (skipped) with the reason where kitty, the X server or xdotool is
# missing or cannot start here; every wait is bounded.
#
# "glyphs" types the set's characters with F1 and bytes by Alt and the
# keypad, and ends with Ctrl-X.
#
# usage: kitty_keys_test.sh path/to/vellumark [keys|suspend|continues|glyphs]

set -u
readonly kSkipped=77
readonly kStartSeconds=20   # llvmpipe on a loaded machine is slow to start
readonly kKeysSeconds=8
readonly kExitSeconds=5

# Keys as xdotool names them, and the code the editor echoes for each.
# Each batch starts on a cleared canvas and echoes one code a row; a batch
# stays above the last row, where an echo's line break would scroll.
readonly kCollidingKeys=(
  ctrl+Tab 148  alt+Escape 1  alt+Return 28  alt+BackSpace 14
  alt+Up 152  ctrl+Up 141  ctrl+Down 145  alt+Home 151
  shift+F11 135  ctrl+F12 138  F11 133  F12 134  shift+F12 136
  ctrl+F11 137  alt+F11 139  alt+F12 140
  alt+minus 130  alt+equal 131  ctrl+Insert 146  ctrl+Delete 147  alt+Delete 163
)
readonly kAltKeys=(
  alt+bracketleft 26  alt+bracketright 27  alt+semicolon 39  alt+apostrophe 40
  alt+grave 41  alt+backslash 43  alt+comma 51  alt+period 52  alt+slash 53
  alt+Prior 153  alt+Left 155  alt+Right 157  alt+End 159  alt+Down 160
  alt+Next 161  alt+Insert 162  alt+Tab 165
)
# Num Lock is off on a fresh X server: the keypad is its grey keys.
readonly kKeypadKeys=(
  alt+KP_Multiply 55  alt+KP_Subtract 74  alt+KP_Add 78  ctrl+KP_Subtract 142
  ctrl+KP_Begin 143  ctrl+KP_Add 144  ctrl+KP_Divide 149  ctrl+KP_Multiply 150
  alt+KP_Divide 164  alt+KP_Enter 166
)
# Typed on the first row: Esc right before a letter would make Alt and that
# letter without the protocol; Ctrl+Enter (10) and Ctrl+- (31) do nothing,
# where without it kitty sends Enter's CR and a plain "-"; Ctrl+Backspace
# (127) types the glyph of 127 where without it kitty sends Backspace's BS.
readonly kTypedKeys=(a Escape b ctrl+Return c ctrl+minus d ctrl+BackSpace)
readonly kTypedRow="abcd⌂"
# With Caps Lock and Num Lock on, which kitty adds to every modifier it
# reports: the keypad types its digits and signs, and the keys above keep
# their codes (Ctrl-X, which ends the test, among them).
readonly kLockedTypedKeys=(KP_1 KP_5 KP_Decimal KP_Divide KP_Multiply KP_Subtract KP_Add KP_0
                           ctrl+Return a Escape b ctrl+BackSpace)
readonly kLockedTypedRow="15./*-+0AB⌂"
readonly kLockedKeys=(
  ctrl+Tab 148  alt+Escape 1  alt+Return 28  alt+Up 152  ctrl+Up 141
  shift+F11 135  alt+minus 130  alt+KP_Enter 166  ctrl+KP_Divide 149
)

program=${1:?usage: kitty_keys_test.sh path/to/vellumark [keys|suspend|continues|glyphs]}
session=${2:-keys}
failures=0
batchLabel=""
xPid=""
kittyPid=""

skip() {
  echo "SKIPPED: $*"
  exit $kSkipped
}

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Only what this script started, by its own ids; kitty closes its windows
# on SIGTERM, and is killed if it has not after a few seconds.
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  local i
  for ((i = 0; i < 30; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null
}

clean_up() {
  stop "$kittyPid"
  stop "$xPid"
  rm -rf "$work"
}

# wait_until SECONDS COMMAND...: true once COMMAND succeeds within the time.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

file_has() { [ -s "$1" ]; }
kitty_logged() { grep -q -- "$1" "$work/kitty-commands"; }
kitty_running() { kill -0 "$kittyPid" 2>/dev/null; }

for tool in kitty Xvfb xdotool; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
[ -x "$program" ] || { echo "FAILED: no program at $program"; exit 1; }
program=$(realpath "$program")

work=$(mktemp -d)
trap clean_up EXIT
trap 'exit 1' TERM INT HUP
mkdir -p "$work/scratch" "$work/home" "$work/config" "$work/run"
chmod 700 "$work/run"

# A display number of its own, far above those people and other tests
# usually take; the server says on fd 3 once it is ready.
start_x_server() {
  local attempt display
  for ((attempt = 0; attempt < 5; attempt++)); do
    display=$((RANDOM % 900 + 100))
    [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ] && continue
    : >"$work/display"
    Xvfb ":$display" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/x.log" &
    xPid=$!
    server_up() { file_has "$work/display" || ! kill -0 "$xPid" 2>/dev/null; }
    wait_until 10 server_up
    if file_has "$work/display"; then
      export DISPLAY=":$display"
      return 0
    fi
    stop "$xPid"
    xPid=""
  done
  return 1
}
start_x_server || skip "Xvfb did not start: $(tail -n 3 "$work/x.log")"

# What runs inside kitty: the editor (its process id kept for the signals),
# its exit status, then what a shell sees after it: kitty's keyboard flags
# by its own answer to CSI ? u, and one typed line.
cat >"$work/inside.sh" <<'EOF'
work=$1
cd "$work/scratch" || exit 1
sh -c 'echo $$ >"$1/program-pid"; exec "$2"' inside "$work" "$2"
echo $? >"$work/exit-status"
modes=$(stty -g)
stty raw -echo min 0 time 20
printf '\033[?u'
dd bs=64 count=1 of="$work/flags-after" 2>/dev/null
stty "$modes"
: >"$work/shell-ready"
head -n 1 >"$work/typed-after"
: >"$work/finished"
EOF

# No user configuration, kitty's own shortcuts but for Ctrl+Tab, its
# next-tab key, which a user gives to the program the same way; software
# OpenGL; and kitty's own record of what the program sent, its keyboard
# flag commands among them.
env -i PATH="$PATH" HOME="$work/home" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
  LIBGL_ALWAYS_SOFTWARE=1 PYTHONUNBUFFERED=1 KITTY_CONFIG_DIRECTORY="$work/config" \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
  ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
  kitty --config NONE --class vellumark-kitty-test \
  -o allow_remote_control=yes -o 'map ctrl+tab no_op' \
  -o initial_window_width=84c -o initial_window_height=28c -o remember_window_size=no \
  -o enable_audio_bell=no -o cursor_blink_interval=0 \
  --listen-on "unix:$work/kitty.sock" --dump-commands \
  sh "$work/inside.sh" "$work" "$program" >"$work/kitty-commands" 2>"$work/kitty.log" &
kittyPid=$!

# The program asks with its first frame and pushes once kitty answers.
asked() { kitty_logged screen_report_key_encoding_flags || ! kitty_running || [ -e "$work/exit-status" ]; }
wait_until $kStartSeconds asked
if [ -e "$work/exit-status" ]; then
  echo "FAILED: the editor ended at start with status $(cat "$work/exit-status")"
  exit 1
fi
if ! kitty_logged screen_report_key_encoding_flags; then
  kitty_running || skip "kitty could not start: $(grep -v '^\s*$' "$work/kitty.log" | tail -n 5)"
  [ -S "$work/kitty.sock" ] || skip "kitty did not get going within $kStartSeconds s: $(tail -n 5 "$work/kitty.log")"
  echo "FAILED: kitty runs, but the editor did not ask for its keyboard flags within $kStartSeconds s"
  exit 1
fi
# Without a push the keys are still tried: what they give then shows what
# the protocol changes.
wait_until 3 kitty_logged screen_push_key_encoding_flags ||
  fail "kitty was asked for its keyboard flags and answered, but the editor never pushed its own"

window=$(timeout 10 xdotool search --sync --class vellumark-kitty-test | head -n 1)
[ -n "$window" ] || skip "kitty's window did not appear on the X server"
timeout 5 xdotool windowfocus --sync "$window" || skip "kitty's window could not be given the focus"

screen() { timeout 5 kitty @ --to "unix:$work/kitty.sock" get-text 2>/dev/null; }
screen_row() { screen | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }
row_is() { [ "$(screen_row "$1")" = "$2" ]; }
press() { xdotool key --delay 20 "$@"; }

# run_batch FIRST-ROW KEY CODE...: each key and Enter, then a "." that
# shows when the editor has read them all.
run_batch() {
  local row=$1
  shift
  local keys=("$@") sequence=() i
  for ((i = 0; i < ${#keys[@]}; i += 2)); do sequence+=("${keys[i]}" Return); done
  press "${sequence[@]}" period
  local sentinel=$((row + ${#keys[@]} / 2))
  wait_until $kKeysSeconds row_is $sentinel . || fail "the editor did not take every key within $kKeysSeconds s"
  local shown
  mapfile -t shown < <(screen | sed 's/[[:space:]]*$//')
  for ((i = 0; i < ${#keys[@]}; i += 2)); do
    local seen=${shown[row - 1 + i / 2]}
    if [ "$seen" = "${keys[i + 1]}" ]; then
      echo "$batchLabel${keys[i]}: ${keys[i + 1]}"
    else
      fail "$batchLabel${keys[i]}: expected ${keys[i + 1]} echoed on row $((row + i / 2)), saw '$seen'"
    fi
  done
}

# Alt+C empties the canvas; PgUp twice and Home put the cursor on row 2,
# column 1.
clear_canvas() { press alt+c Prior Prior Home; }

# check_row ROW EXPECTED KEY...: what the keys typed on that row.
check_row() {
  local row=$1 expected=$2
  shift 2
  local typed
  typed=$(screen_row "$row")
  if [ "$typed" = "$expected" ]; then
    echo "$batchLabel$*: $typed"
  else
    fail "$batchLabel$*: expected '$expected' on row $row, saw '$typed'"
  fi
}

flag_commands() { grep -c "screen_${1}_key_encoding_flags" "$work/kitty-commands"; }
program_state() { awk '{print $3}' "/proc/$(cat "$work/program-pid")/stat" 2>/dev/null; }
program_stopped() { [ "$(program_state)" = T ]; }
pushed_again() { [ "$(flag_commands push)" = 2 ]; }

# end_with KEY STATUS: the editor ends on that key with that status.
end_with() {
  press "$1"
  if ! wait_until $kExitSeconds file_has "$work/exit-status"; then
    fail "the editor did not end on $1"
    exit 1
  fi
  status=$(cat "$work/exit-status")
  [ "$status" = "$2" ] || fail "the editor ended on $1 with status $status, expected $2"
}

# check_given_back PUSHES: kitty's own record holds that many pushes and as
# many pops, the pop last; kitty's flags are 0 again and the shell gets a
# lone ESC for Esc.
check_given_back() {
  local pushes pops last
  pushes=$(flag_commands push)
  pops=$(flag_commands pop)
  last=$(grep -E 'screen_(push|pop)_key_encoding_flags' "$work/kitty-commands" | tail -n 1)
  if [ "$pushes" != "$1" ] || [ "$pops" != "$1" ] || [[ $last != screen_pop_* ]]; then
    fail "keyboard flags pushed $pushes times and popped $pops times (expected $1 each), the last: '$last'"
  fi
  wait_until $kExitSeconds test -e "$work/shell-ready" || fail "the shell after the editor did not get going"
  flags=$(od -An -c "$work/flags-after" 2>/dev/null | tr -s ' ')
  [ "$flags" = " 033 [ ? 0 u" ] || fail "kitty's keyboard flags after exit: '$flags', expected 033 [ ? 0 u"
  press Escape Return
  wait_until $kExitSeconds test -e "$work/finished" || fail "the shell after the editor did not read a line"
  after=$(od -An -c "$work/typed-after" 2>/dev/null | tr -s ' ')
  [ "$after" = " 033 \n" ] || fail "Esc typed to the shell after exit gave '$after', expected 033 \\n"
  echo "after exit: status $status, flags pushed $pushes and popped $pops times," \
       "kitty's flags '$flags', Esc to the shell '$after'"
}

try_keys() {
  clear_canvas
  press "${kTypedKeys[@]}" Return
  run_batch 3 "${kCollidingKeys[@]}"
  check_row 2 "$kTypedRow" "${kTypedKeys[@]}"
  clear_canvas
  run_batch 2 "${kAltKeys[@]}"
  clear_canvas
  run_batch 2 "${kKeypadKeys[@]}"
  clear_canvas
  batchLabel="locks on, "
  press Num_Lock Caps_Lock "${kLockedTypedKeys[@]}" Return
  run_batch 3 "${kLockedKeys[@]}"
  check_row 2 "$kLockedTypedRow" "${kLockedTypedKeys[@]}"
  end_with ctrl+x 0
  check_given_back 1
}

# Stopped from outside, the program gives kitty's flags back before it
# stops and pushes them again once continued; the keys work as before, and
# Ctrl+C, kitty's CSI form of it, is Ctrl+Break.
try_suspend() {
  clear_canvas
  batchLabel="before the stop, "
  run_batch 2 ctrl+Tab 148
  kill -TSTP "$(cat "$work/program-pid")"
  wait_until $kExitSeconds program_stopped || fail "the editor did not stop on SIGTSTP"
  if [ "$(flag_commands push)" != 1 ] || [ "$(flag_commands pop)" != 1 ]; then
    fail "stopped, the editor left kitty's flags pushed $(flag_commands push) and popped $(flag_commands pop) times"
  fi
  kill -CONT "$(cat "$work/program-pid")"
  wait_until $kExitSeconds pushed_again || fail "continued, the editor did not push its keyboard flags again"
  # The "." that ended the batch is taken back, and the keys typed over it.
  batchLabel="after the stop, "
  press BackSpace "${kTypedKeys[@]}" Return
  run_batch 4 "${kCollidingKeys[@]:0:8}"
  check_row 3 "$kTypedRow" "${kTypedKeys[@]}"
  end_with ctrl+c 255
  check_row 8 ".^C" ctrl+c
  check_given_back 2
}

# Continued without a stop it saw (kill -CONT, or kill -STOP and kill -CONT
# from outside), the program pushes nothing again: the one pop at the end
# leaves kitty's flags as they were, and the shell gets legacy keys.
try_continues() {
  local pid
  pid=$(cat "$work/program-pid")
  kill -CONT "$pid"
  kill -CONT "$pid"
  for _ in 1 2; do
    kill -STOP "$pid"
    wait_until $kExitSeconds program_stopped || fail "the editor did not stop on SIGSTOP"
    kill -CONT "$pid"
  done
  clear_canvas
  batchLabel="after the continues, "
  run_batch 2 ctrl+Tab 148 alt+Up 152 shift+F11 135
  end_with ctrl+x 0
  check_given_back 1
}

# The art's characters from the editor's own keys: F1 types entry 1 of the
# current set (set 1's ┌, then set 2's ╔ after Alt+F2), and Alt held with a
# number on the keypad types that byte when Alt is let go, with Num Lock on
# (2 1 9, the full block) and off (1 7 6, the light shade). kitty tells
# Alt's release only while it reports every key: the program asks for that
# for each number and gives it back after, so the flags are pushed and
# popped once more per number.
alt_number() {
  local digit
  xdotool keydown Alt_L
  for digit in "$@"; do press "$digit"; done
  xdotool keyup Alt_L
}

try_glyphs() {
  clear_canvas
  batchLabel="glyphs, "
  press F1 alt+F2 F1
  alt_number KP_2 KP_1 KP_9
  press Num_Lock
  alt_number KP_End KP_Home KP_Right
  press Num_Lock
  alt_number KP_6 KP_5
  press Return period
  wait_until $kKeysSeconds row_is 3 . || fail "the editor did not take every key within $kKeysSeconds s"
  check_row 2 "┌╔█░A" F1 alt+F2 F1 "alt+KP 2 1 9" "alt+KP 1 7 6 (Num Lock off)" "alt+KP 6 5"
  end_with ctrl+x 0
  check_given_back 4
}

case $session in
  keys) try_keys ;;
  glyphs) try_glyphs ;;
  suspend) try_suspend ;;
  continues) try_continues ;;
  *) echo "FAILED: no session '$session'"; exit 1 ;;
esac

[ $failures = 0 ] || exit 1
echo "PASSED"
