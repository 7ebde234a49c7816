#!/usr/bin/env bash
# usage: viewer_under_xvfb.sh JAVA LIBRARY_DIR CLASS_PATH ROWS COLS WORK_DIR
# Runs the live viewer in a virtual X server (Xvfb): it must open its window,
# show frames of the built-in scene (a screenshot of the window holds the
# scene's patches in their exact colours and the depth legend's bars), caption
# the depth pane with the share measured within the pane's width, answer a
# mouse click on a red pixel with that pixel's RGB and HSV values, frame the
# red, green and blue patches as objects placed on the wall (the screenshot
# shows the frames), and close the camera and exit
# with status 0 when its window is closed.  LiveViewerDriver runs it with a
# robot that takes the screenshot, clicks and closes the window once 5
# pictures were shown: no step waits for a time.
set -euo pipefail
java=$1 libraryDir=$2 classPath=$3 rows=$4 cols=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for ((try = 0; try < 600; try++)); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended:"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb gave no display within a minute"; exit 1; }
display=:$(<"$work/display")

# The centre of the top row's second patch: red 255, 0, 0.
clickRow=$((rows / 6)) clickCol=$((cols * 3 / 8))
status=0
# Without -Xcheck:jni: the JDK's own font code draws its warnings (the
# library's JNI calls are checked by the Java tests).
DISPLAY=$display "$java" --enable-native-access=ALL-UNNAMED -Djava.library.path="$libraryDir" \
  -cp "$classPath" stereo.demo.LiveViewerDriver 5 "$work/window.png" "$clickRow,$clickCol" \
  >"$work/out.txt" 2>"$work/err.txt" || status=$?
echo "viewer exit status $status; it printed:"
cat "$work/out.txt" "$work/err.txt"

failures=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
out=$(<"$work/out.txt")
err=$(<"$work/err.txt")
check "exit status 0" test "$status" -eq 0
check "nothing on standard error" test -z "$err"
# Its point, on the wall 2.4 m away, lies left of and above the axis: at 2.3
# to 2.5 m, x is -0.51 to -0.56 m and y -1.19 to -1.29 m (at either size).
check "the click shows the red pixel's values, its depth and its 3-D point" \
  grep -qxE "pixel row $clickRow, column $clickCol: red 255, green 0, blue 0; hue 0, saturation 1, value 255; .* m away; point x -0\.5[0-9] m, y -1\.[12][0-9] m, z 2\.[345][0-9] m" <<<"$out"
caption=$(grep -x 'LiveViewer: depth caption "depth: [0-9.]* % measured.*" is [0-9]* px wide, its pane [0-9]* px' \
  <<<"$out" || true)
fits() {
  [[ $caption =~ is\ ([0-9]+)\ px\ wide,\ its\ pane\ ([0-9]+)\ px$ ]] &&
    ((BASH_REMATCH[1] <= BASH_REMATCH[2] && BASH_REMATCH[2] > 0))
}
check "the depth caption shows the share measured and fits its pane" fits
# The red patch, 80 x 80 pixels at the top (40 x 40 at 120 x 160), on the wall 2.4 m away.
check "the red patch is framed as an object on the wall" \
  grep -qxE "LiveViewer: blob red: [0-9]+ px, rows 0-[0-9]+, columns [0-9]+-[0-9]+, x -0\.5[0-9] m, y -1\.[12][0-9] m, z 2\.[345][0-9] m" <<<"$out"
check "the camera closed when the window closed" grep -qx "LiveViewer: camera closed after [0-9]* frames" <<<"$out"
check "the camera opens again after the viewer" grep -qx "LiveViewer: the camera opens again" <<<"$out"
check "the screenshot shows the scene" \
  "$java" "$here/WindowScreenshotCheck.java" "$work/window.png" "$rows" "$cols"
echo "$((8 - failures)) passed, $failures failed"
((failures == 0))
