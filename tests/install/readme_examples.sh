#!/usr/bin/env bash
# usage: readme_examples.sh README JAR JAVA_HOME BUILD_DIR WORK_DIR
# Runs the README's Java programs as a reader would: every shell block that
# compiles a program with `javac -cp stereo-brimlet.jar` is run line by line in
# a folder holding a copy of the jar and the README's `Name.java` files, and
# each command announced with `# prints: TEXT` (on its line, or on a line of
# its own after it) must print TEXT as a whole line. The README's
# /path/to/stereo_brimlet/build/demo-A/ is this build's folder, which must be
# a variant A build like demo-A: the printed lines are variant A's.
set -euo pipefail
readme=$1 jar=$2 jdk=$3 build=$4 work=$5
rm -rf "$work"
mkdir -p "$work/home" "$work/app/stereo"
# Nothing of the user's: the jar's extracted libraries go to this home.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
export PATH=$jdk/bin:$PATH
unset JAVA_TOOL_OPTIONS _JAVA_OPTIONS
cp "$jar" "$work/app/stereo-brimlet.jar"

# Every program the README names as `Name.java` (or a caller's own
# `stereo/brimlet.java`): the block that follows it.
awk -v dir="$work/app" '
  (match($0, /`[A-Z][A-Za-z0-9]*\.java`/) || match($0, /`stereo\/brimlet\.java`/)) && !inside { pending = substr($0, RSTART + 1, RLENGTH - 2) }
  /^```/ {
    if (inside) { inside = 0; file = ""; next }
    inside = 1
    if (pending != "" && $0 == "```java") { file = dir "/" pending; if (seen[file]++) file = "" }
    pending = ""
    next
  }
  inside && file != "" { print > file }' "$readme"

programs=0 failures=0
# The shell blocks that compile a README program against the jar, or a
# caller's own stereo/brimlet.java without it.
while IFS= read -r -d '' block; do
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    # The README's own copy of the jar into the folder: already there.
    [[ $line == "cp "*"/stereo-brimlet.jar ." ]] && continue
    command=${line%%#*}
    command=${command//\/path\/to\/stereo_brimlet\/build\/demo-A/$build}
    expected=
    if [[ $line == *"# prints: "* ]]; then
      expected=${line#*# prints: }
    fi
    if [[ -n ${command//[[:space:]]/} ]]; then
      last=$command
      output=$(cd "$work/app" && bash -c "$command" 2>"$work/stderr") || {
        echo "FAIL: '$command' ended with status $?"
        cat "$work/stderr"
        failures=$((failures + 1))
        output=
        continue
      }
    fi
    if [[ -n $expected ]]; then
      programs=$((programs + 1))
      if grep -qxF -- "$expected" <<<"$output"; then
        echo "ok: $last printed: $expected"
      else
        echo "FAIL: '$last' did not print: $expected"
        printf '%s\n' "$output"
        cat "$work/stderr"
        failures=$((failures + 1))
      fi
    fi
  done <<<"$block"
done < <(awk '
  /^```sh$/ { inside = 1; block = ""; next }
  /^```/ && inside { inside = 0; if (block ~ /(^|\n)javac (-cp stereo-brimlet\.jar |-d classes stereo\/brimlet\.java)/) printf "%s%c", block, 0; next }
  inside { block = block $0 "\n" }' "$readme")

echo "$programs programs checked, $failures failures"
((programs > 0 && failures == 0))
