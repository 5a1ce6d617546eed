# The demo's room with both documents: the word-processor document holds the instruction, the
# conversation receives the post. Sourced by scripts/demo, which provides the binaries, $work,
# $pace, broker_pid, nth_print and wait_for_text.

run_chat_example() {
  local instruction="$1" expected="$2"
  local dir="$work/chat-$RANDOM"
  mkdir -p "$dir"
  local socket="$dir/broker.sock" room
  room="$(cat /proc/sys/kernel/random/uuid)"

  echo
  echo "=================================================================="
  echo " team-roles.md beside the conversation in launch-chat.json"
  echo "=================================================================="

  "$broker_bin" --socket "$socket" --launch -- "$agent_bin" --workspace "$room" --no-model \
    --pace-ms "$pace" --once 2>"$dir/broker.log" &
  broker_pid=$!
  for ((i = 0; i < 100; i++)); do [[ -S "$socket" ]] && break; sleep 0.1; done

  "$room_bin" host --socket "$socket" --workspace "$room" --app so.quen.chat --name chat-host \
    --load examples/launch-chat.json --print --until-present "$expected" --exit-after 60000 \
    >"$dir/conversation.txt" 2>"$dir/chat.log" &
  local chat_pid=$!

  printf '1500 %s\n' "$instruction" >"$dir/typing"
  "$room_bin" host --socket "$socket" --workspace "$room" --name demo-host --person reader \
    --markdown examples/team-roles.md --script "$dir/typing" \
    --save-markdown "$dir/after.md" --until-gone "$instruction" --exit-after 60000 \
    >/dev/null 2>"$dir/host.log" || true
  wait "$chat_pid" 2>/dev/null || true

  echo "-- the conversation before --"
  nth_print "$dir/conversation.txt" 1
  echo "-- the instruction typed in the document --"
  echo "  $instruction"
  grep -o "^Claude: .*" "$dir/after.md" | sed 's/^/  its reply: /' || true
  echo "-- the conversation after --"
  awk 'BEGIN { RS = "----\n" } { last = $0 } END { printf "%s", last }' "$dir/conversation.txt"

  kill "$broker_pid" 2>/dev/null || true
  wait "$broker_pid" 2>/dev/null || true
  broker_pid=""
}
