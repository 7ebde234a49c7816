#!/usr/bin/env bash
# usage: scripts/demo.sh [--frames N | --stream SECONDS] [--record DIR] [OUT]
#        scripts/demo.sh --live
#
# Builds the library, the jar and the demo (build/demo-A, or build/demo-B with
# BRIMLET_VARIANT=B), then grabs frames from the simulated camera and writes
# the last one to OUT-rgb.png, OUT-hsv.png, OUT-depth.png (its depth from
# the stereo pair), OUT-3d.png (its 3-D points from above and to the side,
# over a metre grid on the floor) and OUT-blobs.png (its red, green and blue
# objects framed, with their x, y, z in metres) in the current folder.
#   --frames N    grab N frames (at least 1, default 1)
#   --stream SECONDS  keep the camera open for SECONDS, grabbing with depth and
#                 printing frames per second
#   --record DIR  keep every frame as DIR/frame-000.ppm, ...: with --frames
#                 the library's snapshot (variant A); with --stream the left
#                 view, the right view as DIR/frame-000-right.ppm, ... and the
#                 disparity as DIR/frame-000-disparity.pfm, ...
#   --live        open a window showing the stream (RGB with its coloured
#                 objects framed, depth, HSV panels, frames per second); tick
#                 colours or type a hue range; click a pixel for its values
#                 and its x, y, z in metres; closing it ends the demo
#   OUT           picture name (default frame); a trailing .png, -rgb.png,
#                 -hsv.png, -depth.png, -3d.png or -blobs.png is dropped:
#                 mono.png writes mono-rgb.png, ...
# The simulated camera is set with SIMCAM_* variables (see the README);
# SIMCAM_BUILTIN_SCENE=objects shows boxes at several depths.
# Installs what it needs first (scripts/setup.sh demo; nothing when all is
# there). Says what it does in one line a phase: the JDK it uses, the
# build's progress (a line at every tenth of its steps, and at a step done
# 15 s or more after the last line). The build's own output is shown only
# when a step fails, CMake's warnings always.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for arg in "$@"; do
  case $arg in
    -h | --help) sed -n '2,31s/^# \{0,1\}//p' "$0"; exit 0 ;;
  esac
done

"$root/scripts/setup.sh" demo

variant=${BRIMLET_VARIANT:-A}
build="$root/build/demo-$variant"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# step <what> <command>...: runs the command quietly; on failure shows what
# failed and all it printed.
step() {
  local what=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "demo.sh: $what failed (exit status $status): $*" >&2
    cat "$log" >&2
    exit 1
  fi
}

# build_with_progress: builds quietly, printing "building: N of M steps" as
# Ninja finishes them; on failure shows all the build printed.
build_with_progress() {
  local start=$SECONDS status
  echo "demo.sh: building in $build"
  set +o pipefail
  cmake --build "$build" -j "$(nproc)" 2>&1 | tee "$log" | {
    local line tenth shown=-1 shownAt=$SECONDS done total
    while IFS= read -r line; do
      # Ninja's lines start with "[finished/total]".
      [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
      done=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      tenth=$((10 * done / total))
      if ((tenth > shown || SECONDS - shownAt >= 15)); then
        echo "demo.sh: building: $done of $total steps, $((SECONDS - start)) s"
        shown=$tenth shownAt=$SECONDS
      fi
    done
  }
  status=${PIPESTATUS[0]}
  set -o pipefail
  if ((status != 0)); then
    echo "demo.sh: building failed (exit status $status): cmake --build $build" >&2
    cat "$log" >&2
    exit 1
  fi
  if grep -q '^ninja: no work to do' "$log"; then
    echo "demo.sh: nothing to rebuild"
  else
    echo "demo.sh: built in $((SECONDS - start)) s"
  fi
}

# Configured every time, so that a changed JAVA_HOME or variant is picked up.
if [[ -f $build/CMakeCache.txt ]]; then
  echo "demo.sh: configuring $build"
else
  echo "demo.sh: configuring $build for the first time (its build takes minutes)"
fi
step "configuring the build in $build" cmake -S "$root" -B "$build" -G Ninja --no-warn-unused-cli \
  -DCMAKE_BUILD_TYPE=Release -DBRIMLET_VARIANT="$variant" \
  -DBUILD_TESTING=OFF -DBRIMLET_BUILD_BENCHMARKS=OFF
# A warning (such as a JAVA_HOME that is no JDK 17) is worth seeing even when
# the configure succeeds: its text, without CMake's call stack.
awk '/^CMake Warning/ { warning = 1; next }
  warning && /^  / { sub(/^  /, ""); print "demo.sh: cmake warns: " $0; next }
  { warning = 0 }' "$log" >&2
jdk=$(sed -n "s/^JAVA_HOME:[A-Z]*=//p" "$build/CMakeCache.txt")
jdkVersion=$(sed -n 's/^JAVA_VERSION="\(.*\)"$/\1/p' "$jdk/release")
echo "demo.sh: JDK ${jdkVersion:-of unknown version} in $jdk"
build_with_progress

main=stereo.demo.GrabDemo
args=()
for arg in "$@"; do
  if [[ $arg == --live ]]; then
    main=stereo.demo.LiveViewer   # which refuses the picture options
  else
    args+=("$arg")
  fi
done
# JDK 24 and newer warn about native code unless it is enabled (17 accepts the option too).
exec "$jdk/bin/java" --enable-native-access=ALL-UNNAMED -Djava.library.path="$build/jni" \
  -cp "$build/java/stereo-brimlet.jar:$build/java/brimlet-demo.jar" \
  "$main" ${args[@]+"${args[@]}"}
