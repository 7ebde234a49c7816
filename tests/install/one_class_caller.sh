#!/usr/bin/env bash
# usage: one_class_caller.sh JAVA_HOME LIBRARY_DIR ROWS COLS SNAPSHOT WORK_DIR
# The library's oldest use: a program's own one-file stereo/brimlet.java with
# the native method and System.loadLibrary, compiled and run against the
# library alone (LIBRARY_DIR on java.library.path, no jar anywhere).  Both
# modes give three planes of ROWS x COLS in their ranges; SNAPSHOT (true for
# a variant that honours it) says whether logging/pic0.ppm is written; two
# failing steps print their exact line and end the process with status 1.
set -euo pipefail
jdk=$1 libraryDir=$2 rows=$3 cols=$4 snapshot=$5 work=$6
source=$(cd "$(dirname "$0")" && pwd)/one_class/stereo/brimlet.java
rm -rf "$work"
mkdir -p "$work/classes" "$work/run/logging"
unset JAVA_TOOL_OPTIONS _JAVA_OPTIONS CLASSPATH
"$jdk/bin/javac" -d "$work/classes" "$source"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# run NAME JAVA_ARGS...: the caller's class alone; sets out and status.
run() {
  local name=$1
  shift
  status=0
  out=$(cd "$work/run" && "$jdk/bin/java" -Xcheck:jni -XX:+DisplayVMOutputToStderr \
    -Djava.library.path="$libraryDir" -cp "$work/classes" stereo.brimlet "$@" 2>"$work/$name.err") || status=$?
  if grep -qE 'WARNING in native method|FATAL ERROR in native method|Exception|Error' "$work/$name.err"; then
    fail "$name: the JVM reported trouble:"
    cat "$work/$name.err"
  fi
}

length=$((3 * rows * cols))
# mode, snapshot, the line expected (each plane's smallest and largest value
# lie within the mode's ranges, which the pattern spells out).
byte='(0|[1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9]|25[0-5])'
hue='(0|[1-9][0-9]?|[12][0-9][0-9]|3[0-5][0-9]|360)'
cases=(
  "1 false ^length $length, plane 0 $byte\\.\\.$byte, plane 1 $byte\\.\\.$byte, plane 2 $byte\\.\\.$byte\$"
  "2 false ^length $length, plane 0 $hue\\.\\.$hue, plane 1 [01]\\.\\.[01], plane 2 $byte\\.\\.$byte\$"
  "0 true ^length $length, plane 0 $hue\\.\\.$hue, plane 1 [01]\\.\\.[01], plane 2 $byte\\.\\.$byte\$"
)
for entry in "${cases[@]}"; do
  read -r mode snap pattern <<<"$entry"
  rm -f "$work/run/logging/pic0.ppm"
  run "mode-$mode" "$mode" "$snap"
  if ((status != 0)) || ! [[ $out =~ $pattern ]]; then
    fail "mode $mode: status $status, printed '$out'"
    cat "$work/mode-$mode.err"
  else
    echo "ok: mode $mode: $out"
  fi
  written=false
  [[ -s $work/run/logging/pic0.ppm ]] && written=true
  expectWritten=false
  [[ $snap == true && $snapshot == true ]] && expectWritten=true
  if [[ $written != "$expectWritten" ]]; then
    fail "mode $mode with snapshot $snap: logging/pic0.ppm written: $written, expected $expectWritten"
  elif [[ $written == true && $(head -c 2 "$work/run/logging/pic0.ppm") != P6 ]]; then
    fail "logging/pic0.ppm is not a PPM image"
  fi
done

# Two failing steps: the exact line on standard output, status 1.
failing=(
  "SIMCAM_FAIL=flycaptureInitialize|ERROR: flycaptureInitialize() reported failure injected through SIMCAM_FAIL."
  "SIMCAM_MODEL=13|ERROR: triclopsCheckCameraModel() reported invalid camera: not a stereo camera or image this library supports."
)
for entry in "${failing[@]}"; do
  setting=${entry%%|*} line=${entry#*|}
  export "${setting?}"
  run failing 2 false
  unset "${setting%%=*}"
  if ((status != 1)) || [[ $out != "$line" ]]; then
    fail "$setting: status $status (expected 1), printed '$out' (expected '$line')"
  else
    echo "ok: $setting: $line, status 1"
  fi
done

((failures == 0)) && echo "the one-class caller works with the library alone"
((failures == 0))
