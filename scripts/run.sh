#!/usr/bin/env bash
# Builds TARVO, starts the host on a scratch home and shows one agent session through the bridge, line by line as it went over the
# pipe. Then the host goes on until Ctrl-C; with --once it stops, and the script ends with 0 when all went as it should.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

once=false
[ "${1:-}" = --once ] && once=true

scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tarvo tarvo-mcp >/dev/null
bin="$PWD/build/release/bin"

home=$(mktemp -d)
host=
stop() {
    [ -n "$host" ] && kill "$host" 2>/dev/null && wait "$host" 2>/dev/null
    rm -rf "$home"
}
trap stop EXIT

mkfifo "$home/ready"
"$bin/tarvo" serve --home "$home" >"$home/ready" &
host=$!
IFS= read -r ready <"$home/ready"
echo "# $ready"

coproc BRIDGE { HOME="$home" exec env -u TARVO_AGENT_HOME -u TARVO_SESSION_ID -u TARVO_SESSION_PROOF "$bin/tarvo-mcp"; }
bridge=$BRIDGE_PID
toBridge=${BRIDGE[1]} fromBridge=${BRIDGE[0]}
id=0
answer=

show() { # the line, or its beginning when it is long
    local line=$2
    [ ${#line} -le 600 ] || line="${line:0:600}… (${#line} characters)"
    printf '%s %s\n' "$1" "$line"
}
ask() { # method params
    local line
    id=$((id + 1))
    line="{\"jsonrpc\":\"2.0\",\"id\":$id,\"method\":\"$1\",\"params\":$2}"
    show '→' "$line"
    printf '%s\n' "$line" >&"$toBridge"
}
hear() {
    IFS= read -r answer <&"$fromBridge"
    show '←' "$answer"
}
call() { # tool arguments
    ask tools/call "{\"name\":\"$1\",\"arguments\":$2}"
    hear
}
expect() { # what the answer must hold
    case $answer in
        *"$1"*) ;;
        *) echo "run: expected the answer to hold: $1" >&2; exit 1 ;;
    esac
}

echo; echo "# The client introduces itself and asks what there is."
ask initialize '{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"run.sh","version":"1"}}'; hear
expect tarvo-mcp
ask tools/list '{}'; hear
expect session_create

echo; echo "# It announces a plan, opens a terminal, gets a canvas and writes a note."
call plan_begin '{"intent":"Set up a place to work","steps":["Open a terminal","Get a canvas","Leave a note"]}'
call session_create '{"title":"Build"}'
expect '"isError":false'
session=$(sed -E 's/.*"structuredContent":.*"id":"([^"]+)".*/\1/' <<<"$answer")
call canvas_create '{"title":"Map"}'
expect '"isError":false'
call canvas_create '{"title":"map"}'
expect '"reused":true'
call bit_page_create '{"title":"Notes","text":"# Where things are"}'
expect '"isError":false'
call plan_end '{}'
expect 'Plan closed. done — 4 of 4 steps ran'

echo; echo "# It goes on opening terminals until its budget says no."
for number in 2 3 4; do call session_create "{\"title\":\"Terminal $number\"}"; done
call session_create '{"title":"One too many"}'
expect 'Creation rate limit reached'

echo; echo "# It closes its terminal: that waits for a person, who looks and approves."
ask tools/call "{\"name\":\"session_close\",\"arguments\":{\"sessionId\":\"$session\"}}"
until request=$("$bin/tarvo" approvals --home "$home" --json | sed -nE 's/.*"id":"([0-9a-f]+)".*/\1/p') && [ -n "$request" ]; do sleep 0.05; done
echo "\$ tarvo approvals"; "$bin/tarvo" approvals --home "$home"
echo "\$ tarvo approvals approve $request"; "$bin/tarvo" approvals approve "$request" --home "$home"
hear
expect '"closed":true'

exec {toBridge}>&-
wait "$bridge"
echo; echo "\$ tarvo status"; "$bin/tarvo" status --home "$home"
if $once; then exit 0; fi
echo; echo "# The host goes on until Ctrl-C. To talk to it yourself:  HOME=$home $bin/tarvo-mcp"
wait "$host"
