#!/usr/bin/env bash
# Cross-builds variants A and B for 64-bit ARM (preset aarch64: Debian's
# aarch64-linux-gnu cross compiler, GoogleTest built from Debian's sources)
# and runs the C++ tests under qemu-aarch64, the exhaustive fill kernel test
# (all 2^24 colours) included: in A all of them; in B the library's own
# (tests/), since the stand-ins and their tests are built alike in both
# variants.  Then checks with readelf that the JNI library is AArch64 code
# exporting the JNI entry point alone, and names the fill kernel each fill
# test ran.  Java does not run here: the JVM of
# this machine cannot load the library.  Installs what it needs (apt-get,
# as root or through sudo) when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

# libzstd-dev:arm64: the recordings' zstd for the target, from Debian's arm64
# packages (multiarch), which the cross build finds in /usr/lib/aarch64-linux-gnu.
packages=(g++-aarch64-linux-gnu libc6-dev-arm64-cross binutils-aarch64-linux-gnu qemu-user
  googletest ninja-build cmake openjdk-17-jdk-headless imagemagick libzstd-dev:arm64)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "installing: ${missing[*]}"
  foreign=$(dpkg --print-foreign-architectures)
  [[ $'\n'$foreign$'\n' == *$'\n'arm64$'\n'* ]] || $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A test that starts the test program afresh (a death test in the
# "threadsafe" style execs it) needs the kernel to run AArch64 programs
# itself, which only a binfmt_misc registration of the emulator gives; the
# emulator alone runs just the program it was started with.  Without one
# these run in the native suite only.
exclude=()
reexecTests='CameraClock\.StartsAtItsUptimeAndAdvancesOneFramePerGrab|FailOnCall\.FailsOnlyTheNthCallInTheProcess'
if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
  exclude=(-E "^($reexecTests)\$")
  echo "no binfmt_misc entry for qemu-aarch64: not run under emulation: ${reexecTests//\\/}"
fi

jobs=$(nproc)
# One folder for both variants, B configured over A once A's tests have run:
# only what the variant changes is built again.
build=build/aarch64
for variant in A B; do
  snapshot=$([[ $variant == A ]] && echo ON || echo OFF)
  testDir=$([[ $variant == A ]] && echo "$build" || echo "$build/tests")
  stage=$SECONDS
  cmake --preset aarch64 -B "$build" -DBRIMLET_VARIANT="$variant" -DBRIMLET_REQUIRE_EVERY_TEST=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  echo "== aarch64 variant $variant (built in $((SECONDS - stage)) s)"
  stage=$SECONDS
  ctest --test-dir "$testDir" -j "$jobs" --output-on-failure "${exclude[@]}"
  echo "tests under emulation: $((SECONDS - stage)) s"

  # The same export list as the native symbol test, read with readelf, which
  # also names the machine.
  cmake -DLIBRARY="$build/jni/libstereo_brimlet.so" -DSNAPSHOT="$snapshot" -DMACHINE=AArch64 \
    -P tests/check_library_symbols.cmake
  readelf -h "$build/jni/libstereo_brimlet.so" | grep -E "^ +Machine:"

  # The jar of this build carries the AArch64 libraries for the loader.
  jar=$(find "$build/java" -maxdepth 1 -name 'stereo-brimlet-*.jar' -print -quit)
  python3 -m zipfile -l "$jar" | awk '$1 ~ /^native\/linux-aarch64\/./ {print "jar carries: " $1}'

  echo "fill kernels run (variant $variant):"
  awk '/^[0-9]+\/[0-9]+ Testing: /{test=$3} /^kernels run: /{sub(/^kernels run: /, ""); print "  " test ": " $0}' \
    "$testDir/Testing/Temporary/LastTest.log"
  if ! grep -qx "kernels run: reference neon" "$testDir/Testing/Temporary/LastTest.log"; then
    echo "no fill kernel test ran the NEON kernel" >&2
    exit 1
  fi
  if [[ $variant == A ]]; then
    # The matcher's tests are the same in both variants: run in A.
    grep -m1 "^matcher kernels run: " "$testDir/Testing/Temporary/LastTest.log" || true
    if ! grep -qx "matcher kernels run: reference neon" "$testDir/Testing/Temporary/LastTest.log"; then
      echo "the matcher's kernel tests did not run the NEON kernels" >&2
      exit 1
    fi
  fi
done
echo "== aarch64 cross build and emulated tests: $((SECONDS - start)) s"
