#!/usr/bin/env bash
# usage: consumers.sh README JAVA_HOME MAVEN_REPOSITORY COORDINATES ROWS COLS WORK_DIR
# Builds and runs the README's App.java the way a Java user would, offline,
# against the build's Maven repository layout:
#   - as a Maven project with the README's pom.xml (its repository pointed at
#     this build), its settings.xml, its command, Debian's maven and the
#     plugins Debian ships;
#   - as a Gradle project with the README's Groovy build.gradle and command,
#     and Debian's gradle (4.4.1).
# Each must print the README's line for this build's frame size, and no
# warning: the first run is the one a new user sees.
set -euo pipefail
readme=$1 jdk=$2 repository=$3 coordinates=$4 rows=$5 cols=$6 work=$7
rm -rf "$work"
mkdir -p "$work/home"
# Nothing of the user's: Maven's and Gradle's caches, and the jar's extracted libraries.
export HOME=$work/home
unset MAVEN_OPTS GRADLE_OPTS

# block FILE NAME: the fenced block of the README that follows the first line naming NAME.
block() {
  awk -v name="$2" 'index($0, name) && !seen { seen = 1 } seen && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$1"
}
app=$(block "$readme" '`App.java`')
pom=$(block "$readme" '`pom.xml`')
[[ $app == *"class App"* ]] || { echo "no App.java in $readme"; exit 1; }
[[ $pom == *"<dependency>"* ]] || { echo "no pom.xml in $readme"; exit 1; }
expected="$rows x $cols frame; top-left pixel: red 30, green 20, blue 10"

failures=0 checks=0
# run NAME FOLDER NOISE COMMAND...: runs a build tool in FOLDER; it must print
# the expected line and no line matching NOISE (an extended regular expression).
run() {
  local name=$1 folder=$2 noise=$3 status=0
  shift 3
  (cd "$folder" && "$@") >"$work/$name.log" 2>&1 || status=$?
  # Debian's Maven writes colour resets even in batch mode.
  sed -i 's/\x1b\[[0-9;]*m//g' "$work/$name.log"
  checks=$((checks + 2))
  if ((status == 0)) && grep -qxF "$expected" "$work/$name.log"; then
    echo "ok: $name printed: $expected"
  else
    echo "FAIL: $name (exit status $status) did not print: $expected"
    cat "$work/$name.log"
    failures=$((failures + 1))
  fi
  if ! grep -qE "$noise" "$work/$name.log"; then
    echo "ok: $name printed no warning ($(wc -l <"$work/$name.log") lines in all)"
  else
    echo "FAIL: $name printed warnings ($(grep -cE "$noise" "$work/$name.log") lines of $(wc -l <"$work/$name.log")), the first:"
    grep -m 5 -E "$noise" "$work/$name.log"
    failures=$((failures + 1))
  fi
}

# command PROGRAM: the README's command line that starts with PROGRAM, without its comment.
command() {
  grep -m1 "^$1 " "$readme" | sed 's/[[:space:]]*#.*$//'
}
settings=$(block "$readme" '`~/.m2/settings.xml`')
groovy=$(block "$readme" '`build.gradle`')
mvn_command=$(command mvn)
gradle_command=$(command gradle)
[[ $settings == *"<mirrors>"* ]] || { echo "no settings.xml in $readme"; exit 1; }
[[ $groovy == *"mainClassName"* ]] || { echo "no Groovy build.gradle in $readme"; exit 1; }
[[ $groovy == *"'$coordinates'"* ]] || { echo "the README's build.gradle does not depend on $coordinates"; exit 1; }
[[ -n $mvn_command && -n $gradle_command ]] || { echo "no mvn or gradle command in $readme"; exit 1; }
readme_repository=/path/to/stereo_brimlet/build/demo-A/java/maven

# Maven: the README's settings.xml in this test's own home (Maven takes its
# home from user.home, not HOME), the README's pom.xml with its repository
# pointed at this build, and the README's command as it stands.
maven=$work/maven
mkdir -p "$maven/src/main/java" "$HOME/.m2"
printf '%s\n' "$app" >"$maven/src/main/java/App.java"
printf '%s\n' "${pom//file:\/\/$readme_repository/file://$repository}" >"$maven/pom.xml"
grep -qF "file://$repository" "$maven/pom.xml" || { echo "the README's pom.xml names no repository to replace"; exit 1; }
printf '%s\n' "$settings" >"$HOME/.m2/settings.xml"
# Noise: Maven's warnings and errors, stack traces, a line for each file copied.
run maven "$maven" '^\[(WARNING|ERROR)\]|Exception|^[[:space:]]+at |Download(ing|ed) from' \
  env JAVA_HOME="$jdk" MAVEN_OPTS="-Duser.home=$HOME" bash -c "$mvn_command --batch-mode"

# Gradle: the README's Groovy build file and command; Debian's gradle runs on
# Debian's default java.
gradle=$work/gradle
mkdir -p "$gradle/src/main/java"
printf '%s\n' "$app" >"$gradle/src/main/java/App.java"
printf '%s\n' "${groovy//$readme_repository/$repository}" >"$gradle/build.gradle"
grep -qF "$repository" "$gradle/build.gradle" || { echo "the README's build.gradle names no repository to replace"; exit 1; }
# Noise: Gradle's warnings, such as "Malformed jar [...] found on classpath".
run gradle "$gradle" '[Ww]arn|WARN|[Mm]alformed|[Dd]eprecat|Exception' env -u JAVA_HOME GRADLE_USER_HOME="$work/gradle-home" GRADLE_OPTS=-Dorg.gradle.daemon=false \
  bash -c "$gradle_command"
echo "$((checks - failures)) passed, $failures failed"
((failures == 0))
