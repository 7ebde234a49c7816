#!/usr/bin/env bash
# usage: consumers.sh README JAVA_HOME MAVEN_REPOSITORY COORDINATES ROWS COLS WORK_DIR
# Builds and runs the README's App.java the way a Java user would, offline,
# against the build's Maven repository layout:
#   - as a Maven project with the README's pom.xml (its repository pointed at
#     this build), Debian's maven and the plugins Debian ships;
#   - as a Gradle project, with Debian's gradle (4.4.1, Groovy build file: its
#     repository and dependency blocks are the README's).
# Each must print the README's line for this build's frame size.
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

failures=0
# run NAME FOLDER COMMAND...: runs a build tool in FOLDER; it must print the expected line.
run() {
  local name=$1 folder=$2 status=0
  shift 2
  (cd "$folder" && "$@") >"$work/$name.log" 2>&1 || status=$?
  # Debian's Maven writes colour resets even in batch mode.
  sed -i 's/\x1b\[[0-9;]*m//g' "$work/$name.log"
  if ((status == 0)) && grep -qxF "$expected" "$work/$name.log"; then
    echo "ok: $name printed: $expected"
  else
    echo "FAIL: $name (exit status $status) did not print: $expected"
    cat "$work/$name.log"
    failures=$((failures + 1))
  fi
}

# Maven: the plugins come from Debian's own repository, which offline Maven
# reads as a file: repository only when told that files are no network.
maven=$work/maven
mkdir -p "$maven/src/main/java"
printf '%s\n' "$app" >"$maven/src/main/java/App.java"
printf '%s\n' "${pom//file:\/\/\/path\/to\/stereo_brimlet\/build\/demo-A\/java\/maven/file://$repository}" \
  >"$maven/pom.xml"
grep -qF "file://$repository" "$maven/pom.xml" || { echo "the README's pom.xml names no repository to replace"; exit 1; }
cat >"$work/settings.xml" <<SETTINGS
<settings>
  <localRepository>$work/m2</localRepository>
  <mirrors>
    <mirror><id>debian</id><mirrorOf>central</mirrorOf><url>file:///usr/share/maven-repo</url></mirror>
  </mirrors>
</settings>
SETTINGS
run maven "$maven" env JAVA_HOME="$jdk" mvn --offline --batch-mode --quiet --settings "$work/settings.xml" \
  -Daether.offline.protocols=file compile org.codehaus.mojo:exec-maven-plugin:3.1.0:java -Dexec.mainClass=App

gradle=$work/gradle
mkdir -p "$gradle/src/main/java"
printf '%s\n' "$app" >"$gradle/src/main/java/App.java"
echo "rootProject.name = 'app'" >"$gradle/settings.gradle"
cat >"$gradle/build.gradle" <<GRADLE
apply plugin: 'java'
repositories {
    maven { url = uri('$repository') }
}
dependencies {
    implementation '$coordinates'
}
task runApp(type: JavaExec) {
    classpath = sourceSets.main.runtimeClasspath
    main = 'App'
}
GRADLE
# Debian's gradle runs on Debian's default java.
run gradle "$gradle" env -u JAVA_HOME gradle --offline --no-daemon --quiet --gradle-user-home "$work/gradle-home" runApp
echo "$((2 - failures)) passed, $failures failed"
((failures == 0))
