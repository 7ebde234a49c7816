#!/usr/bin/env bash
# usage: setup_checks.sh SETUP_SCRIPT
# Runs scripts/setup.sh demo on this machine (which has its tools) with
# stand-ins for fc-list, apt-get, sudo and id in front of PATH:
#   - a font list far larger than a pipe buffer, as root and as a user
#     without sudo: nothing is missing, so nothing is printed and neither
#     apt-get nor sudo is run, every time (a check that reads a pipe with
#     grep -q fails here at random, when fc-list dies of SIGPIPE);
#   - no fonts at all: exactly the two font packages are installed, announced
#     in one line.
set -euo pipefail
setup=$1
runs=20

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/bin
mkdir -p "$stubs"
calls=$work/calls

# fc-list prints FONT_LINES lines of a typical length (1 MiB at 10000).
cat >"$stubs/fc-list" <<'STUB'
#!/usr/bin/env bash
line="/usr/share/fonts/truetype/some-family/SomeFamily-BoldItalicCondensed.ttf: Some Family:style=Bold Italic"
for ((i = 0; i < ${FONT_LINES:-0}; i++)); do printf '%s %d\n' "$line" "$i"; done
STUB
for tool in apt-get sudo; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$stubs/$tool"
done
# id -u answers USER_ID; anything else goes to the real id.
printf '#!/usr/bin/env bash\nif [[ $* == -u ]]; then echo "${USER_ID:-0}"; else exec /usr/bin/id "$@"; fi\n' >"$stubs/id"
chmod +x "$stubs"/*

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run_case NAME EXPECTED_OUTPUT EXPECTED_CALLS RUNS [VAR=VALUE...]
run_case() {
  local name=$1 expectedOutput=$2 expectedCalls=$3 count=$4 output status run
  shift 4
  for ((run = 1; run <= count; run++)); do
    rm -f "$calls"
    status=0
    output=$(env PATH="$stubs:$PATH" "$@" "$setup" demo 2>&1) || status=$?
    local seenCalls=""
    [[ -f $calls ]] && seenCalls=$(<"$calls")
    if ((status != 0)) || [[ $output != "$expectedOutput" || $seenCalls != "$expectedCalls" ]]; then
      fail "$name, run $run of $count: exit status $status"
      echo "  printed:  ${output:-(nothing)}"
      echo "  expected: ${expectedOutput:-(nothing)}"
      echo "  ran:      ${seenCalls:-(nothing)}"
      echo "  expected: ${expectedCalls:-(nothing)}"
      return
    fi
  done
  echo "ok: $name ($count runs)"
}

installLine="apt-get update -qq
apt-get install -y -qq fontconfig fonts-dejavu-core"

run_case "1 MiB font list, root" "" "" "$runs" FONT_LINES=10000 USER_ID=0
run_case "1 MiB font list, a user without sudo" "" "" "$runs" FONT_LINES=10000 USER_ID=1000
run_case "no fonts, root" "setup.sh: installing fontconfig fonts-dejavu-core" "$installLine" 1 FONT_LINES=0 USER_ID=0

passed=$((3 - failures))
echo "$passed passed, $failures failed"
((failures == 0))
