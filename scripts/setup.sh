#!/usr/bin/env bash
# Installs what the project needs beyond a fresh Debian 12 machine, by profile:
#   scripts/setup.sh demo   the demo and a plain build: a C++ compiler, CMake, Ninja, a JDK 17 or
#                           newer (OpenJDK 17 if none is found), zstd's static library for the
#                           recordings and fonts for the demo's pictures
#   scripts/setup.sh test   the above and the test tools: GoogleTest, Google Benchmark, JUnit 5,
#                           valgrind, clang 14 with its sanitizer and fuzzer runtimes, Xvfb
#                           for the live viewer's test, Maven (with the plugins it uses
#                           offline) and Gradle for the Maven and Gradle consumer test
#                           (the default, for scripts/test.sh, bench.sh and fuzz.sh)
# Installs nothing that is already there; runs apt-get update once, only when something is
# missing, says in one line what it installs, and needs root (or sudo) only then.
set -euo pipefail

usage() { sed -n '2,13s/^# \{0,1\}//p' "$0"; }
profile=${1:-test}
case $profile in
  demo | test) ;;
  -h | --help) usage; exit 0 ;;
  *) echo "setup.sh: unknown profile '$profile' (demo or test; --help tells more)" >&2; exit 2 ;;
esac

# The feature version (17, 21, 25...) of a complete JDK folder, or 0.
jdk_version() {
  local release=$1/release line
  [[ -x $1/bin/javac && -f $1/include/jni.h && -f $release ]] || { echo 0; return; }
  line=$(grep -m1 '^JAVA_VERSION=' "$release" || true)
  line=${line#JAVA_VERSION=\"}
  line=${line#1.}
  line=${line%%[^0-9]*}
  echo "${line:-0}"
}

has_jdk17() {
  local candidate javac
  javac=$(command -v javac || true)
  for candidate in "${JAVA_HOME:-/nonexistent}" ${javac:+"$(dirname "$(dirname "$(readlink -f "$javac")")")"} \
      /usr/lib/jvm/*; do
    (($(jdk_version "$candidate") >= 17)) && return 0
  done
  return 1
}

# No check reads a pipe with grep -q: under pipefail the writer can die of
# SIGPIPE when grep stops early, and the check would fail at random.
installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [[ $status == *"install ok installed"* ]]
}

# Some font is known to fontconfig (any output of fc-list, however long).
has_fonts() {
  local fonts
  fonts=$(fc-list 2>/dev/null) || return 1
  [[ -n $fonts ]]
}

missing=()
command -v c++ >/dev/null || command -v g++ >/dev/null || missing+=(g++)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
has_jdk17 || missing+=(openjdk-17-jdk-headless)
# The recordings' zstd, linked into the library from its static archive.
installed libzstd-dev || missing+=(libzstd-dev)
# Java draws the labels of the demo's pictures with the system's fonts.
has_fonts || missing+=(fontconfig fonts-dejavu-core)
if [[ $profile == test ]]; then
  # imagemagick: its built-in images are the textures of the matcher's test scenes.
  for package in googletest libgtest-dev libbenchmark-dev junit5 valgrind clang-14 libclang-rt-14-dev imagemagick; do
    installed "$package" || missing+=("$package")
  done
  # The live viewer's test (Xvfb) and the Maven and Gradle consumer test (Debian's plugins, used offline).
  for package in xvfb maven libmaven-resources-plugin-java libmaven-compiler-plugin-java libexec-maven-plugin-java \
      gradle; do
    installed "$package" || missing+=("$package")
  done
fi
((${#missing[@]})) || exit 0

if ! command -v apt-get >/dev/null; then
  echo "setup.sh: missing ${missing[*]}, and this is no Debian machine (no apt-get): install them by hand" >&2
  exit 1
fi
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "setup.sh: missing ${missing[*]}; run this as root (no sudo here) to install them" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "setup.sh: installing ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"; } \
    >"$log" 2>&1; then
  echo "setup.sh: apt-get failed; its output:" >&2
  cat "$log" >&2
  exit 1
fi
