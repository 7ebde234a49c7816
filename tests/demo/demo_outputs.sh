#!/usr/bin/env bash
# usage: demo_outputs.sh JAVA LIBRARY_DIR CLASS_PATH ROWS COLS snapshots|no-snapshots WORK_DIR
# Runs the demo program (GrabDemo) as scripts/demo.sh does, each case in a
# fresh folder: the pictures it writes (OUT-blobs.png with the objects
# framed and their labels clear of them, OUT-depth.png telling the far box
# from the wall, OUT-3d.png drawing only measured points solid), the objects
# it finds and places in 3-D, and what --record keeps, with --frames and
# with --stream, said once, never leaving an empty logging/ folder.
set -euo pipefail
# A sanitized build preloads its runtime for the JVMs that load the library;
# this shell and its tools are not the library, so the demo's JVMs alone get it.
if [[ -n ${LD_PRELOAD:-} ]]; then
  exec env -u LD_PRELOAD BRIMLET_JVM_PRELOAD="$LD_PRELOAD" bash "$0" "$@"
fi
jvmPreload=()
[[ -n ${BRIMLET_JVM_PRELOAD:-} ]] && jvmPreload=("LD_PRELOAD=$BRIMLET_JVM_PRELOAD")
java=$1 libraryDir=$2 classPath=$3 rows=$4 cols=$5 snapshots=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

failures=0 checks=0
check() {  # check WHAT CONDITION...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# demo CASE [ENV=VALUE...] -- ARGS...: runs GrabDemo in $work/CASE; its output in $out.
demo() {
  local case=$1 status=0
  shift
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  dir=$work/$case
  mkdir -p "$dir"
  local hadLogging=no
  [[ -e $dir/logging ]] && hadLogging=yes
  (cd "$dir" && env ${jvmPreload[@]+"${jvmPreload[@]}"} ${env[@]+"${env[@]}"} "$java" --enable-native-access=ALL-UNNAMED \
    -Djava.library.path="$libraryDir" -cp "$classPath" stereo.demo.GrabDemo "$@") \
    >"$dir/out.txt" 2>"$dir/err.txt" || status=$?
  out=$(<"$dir/out.txt")
  echo "== $case: GrabDemo $* (exit status $status)"
  cat "$dir/out.txt" "$dir/err.txt"
  check "$case: exit status 0" test "$status" -eq 0
  if [[ $hadLogging == no ]]; then
    check "$case: no logging/ folder left behind" test ! -e "$dir/logging"
  fi
}

no_file_missing() {  # no_file_missing DIR NAME...
  local dir=$1 name missing=0
  shift
  for name in "$@"; do [[ -s $dir/$name ]] || { echo "missing: $dir/$name"; missing=1; }; done
  ((missing == 0))
}

# The objects scene: each box found once, at its own depth (1.2, 1.92 and 3.2 m).
demo objects SIMCAM_BUILTIN_SCENE=objects -- scene
check "objects: five pictures" no_file_missing "$dir" scene-{rgb,hsv,depth,3d,blobs}.png
for box in "red: .* z 1\.(19|20|21) m" "green: .* z 1\.9[0-9] m" "blue: .* z 3\.(1[89]|2[0-2]) m"; do
  check "objects: one ${box%%:*} box, placed at its depth" \
    test "$(grep -cE "^blob $box$" <<<"$out")" -eq 1
done
# The boxes as the demo prints them: TOP-BOTTOM,LEFT-RIGHT each.
boxes=($(sed -n 's/^blob [a-z]*: [0-9]* px, rows \([0-9]*-[0-9]*\), columns \([0-9]*-[0-9]*\),.*/\1,\2/p' <<<"$out"))
blobScale=$((2 * ((240 + rows - 1) / rows)))
check "objects: the boxes are framed in scene-blobs.png, no label over any of them" \
  "$java" "$here/BlobsPictureCheck.java" "$dir/scene-blobs.png" 3 "$blobScale" ${boxes[@]+"${boxes[@]}"}
# The blue box (3.2 m) and the wall right of it (4.8 m) in colours apart.
blue=$(sed -n 's/^blob blue: [0-9]* px, rows \([0-9]*\)-\([0-9]*\), columns \([0-9]*\)-\([0-9]*\),.*/\1 \2 \3 \4/p' <<<"$out")
if [[ -n $blue ]]; then
  read -r top bottom left right <<<"$blue"
  check "objects: the blue box and the wall behind it in colours apart in scene-depth.png" \
    "$java" "$here/DepthPictureCheck.java" "$dir/scene-depth.png" "$rows" \
    "$(((top + bottom) / 2)),$(((left + 3 * right) / 4))" "$(((top + bottom) / 2)),$(((right + cols) / 2))" 20
fi

# The built-in patches scene: a flat wall, measured where its patches' edges
# fix it; what was filled in is no surface of vivid colour in the 3-D picture.
demo patches -- wall
check "patches: the filled-in points are not drawn as measured ones in wall-3d.png" \
  "$java" "$here/PointsPictureCheck.java" "$dir/wall-3d.png"

# Streaming with --record: every streamed frame's left view and disparity.
demo stream -- --stream 1 --record recorded streamed
streamed=$(sed -n 's/^streamed \([0-9]*\) frames .*/\1/p' <<<"$out")
recordedViews() { ls "$dir/recorded" | grep -cxE 'frame-[0-9]{3}\.ppm'; }
recordedDisparities() { ls "$dir/recorded" | grep -cxE 'frame-[0-9]{3}-disparity\.pfm'; }
recordedRightViews() { ls "$dir/recorded" | grep -cxE 'frame-[0-9]{3}-right\.ppm'; }
check "stream: every streamed frame's view recorded" test "$(recordedViews)" -eq "${streamed:-0}" -a "${streamed:-0}" -ge 1
check "stream: every streamed frame's disparity recorded" test "$(recordedDisparities)" -eq "${streamed:-0}"
check "stream: every streamed frame's right view recorded" test "$(recordedRightViews)" -eq "${streamed:-0}"
check "stream: says what it kept in one line, naming the folder once" \
  test "$(grep -o recorded <<<"$out" | wc -l)" -eq 1 -a "$(grep -c '^kept [0-9]* frames* in recorded: frame-000.ppm' <<<"$out")" -eq 1
# The right view is the second camera's: the built-in scene 8 pixels further
# left at 320 columns, so not the left view again.
check "stream: the right view is not the left one" \
  bash -c '! cmp -s "$0/frame-000.ppm" "$0/frame-000-right.ppm"' "$dir/recorded"
check "stream: a recorded view is a $cols x $rows binary PPM" \
  test "$(head -c 15 "$dir/recorded/frame-000.ppm" | tr '\n' ' ')" = "P6 $cols $rows 255 "
check "stream: a recorded disparity is a $cols x $rows little-endian PFM of 4 bytes a pixel" \
  test "$(head -c 16 "$dir/recorded/frame-000-disparity.pfm" | tr '\n' ' ')" = "Pf $cols $rows -1.0 " \
  -a "$(stat -c %s "$dir/recorded/frame-000-disparity.pfm")" -eq $((16 + 4 * rows * cols))
check "stream: five pictures of the last frame" no_file_missing "$dir" streamed-{rgb,hsv,depth,3d,blobs}.png

# Frames with --record: the library's snapshots (variant A), kept as they come.
demo frames -- --frames 2 --record recorded
if [[ $snapshots == snapshots ]]; then
  check "frames: both snapshots recorded" no_file_missing "$dir/recorded" frame-000.ppm frame-001.ppm
  check "frames: says so in one line, naming the folder once" \
    test "$(grep -c recorded <<<"$out")" -eq 1 -a "$(grep -o recorded <<<"$out" | wc -l)" -eq 1 \
    -a "$(grep -cx 'kept 2 snapshots in recorded: frame-000.ppm to frame-001.ppm' <<<"$out")" -eq 1
else
  check "frames: says that this build writes no snapshots" grep -q "writes no snapshots" "$dir/err.txt"
fi

# A logging/ folder of the user's own stays, with what is in it.
mkdir -p "$work/own-logging/logging"
echo mine >"$work/own-logging/logging/notes.txt"
demo own-logging -- --frames 1 --record recorded
check "own-logging: the user's logging/ folder and its file stay" test -s "$dir/logging/notes.txt"

echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
