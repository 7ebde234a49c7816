# cmake -DREPOSITORY=<folder> -DGROUP=<group> -DARTIFACT=<artifact> -DVERSION=<version>
#       -DFILES=<jar>;<pom>;<sources jar>[;<javadoc jar>] -P maven_repository.cmake
# Lays the files out as a Maven repository holds them, each with its SHA-1
# and MD5 checksum (Maven checks them), and the artifact's maven-metadata.xml.
string(REPLACE "." "/" groupPath "${GROUP}")
set(artifactDir ${REPOSITORY}/${groupPath}/${ARTIFACT})
set(versionDir ${artifactDir}/${VERSION})
file(REMOVE_RECURSE ${artifactDir})
file(MAKE_DIRECTORY ${versionDir})

# publish(<file> <name in the repository>)
function(publish file name)
  file(COPY_FILE ${file} ${versionDir}/${name} ONLY_IF_DIFFERENT)
  foreach(algorithm SHA1 MD5)
    file(${algorithm} ${file} hash)
    string(TOLOWER ${algorithm} extension)
    file(WRITE ${versionDir}/${name}.${extension} "${hash}")
  endforeach()
endfunction()

set(stem ${ARTIFACT}-${VERSION})
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  if(name MATCHES "-(sources|javadoc)\\.jar$")
    publish(${file} ${stem}-${CMAKE_MATCH_1}.jar)
  elseif(name MATCHES "\\.pom$")
    publish(${file} ${stem}.pom)
  elseif(name MATCHES "\\.jar$")
    publish(${file} ${stem}.jar)
  else()
    message(FATAL_ERROR "maven_repository.cmake: what is ${file}?")
  endif()
endforeach()

string(TIMESTAMP updated "%Y%m%d%H%M%S" UTC)
set(metadata ${artifactDir}/maven-metadata.xml)
file(WRITE ${metadata} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<metadata>
  <groupId>${GROUP}</groupId>
  <artifactId>${ARTIFACT}</artifactId>
  <versioning>
    <latest>${VERSION}</latest>
    <release>${VERSION}</release>
    <versions>
      <version>${VERSION}</version>
    </versions>
    <lastUpdated>${updated}</lastUpdated>
  </versioning>
</metadata>
")
foreach(algorithm SHA1 MD5)
  file(${algorithm} ${metadata} hash)
  string(TOLOWER ${algorithm} extension)
  file(WRITE ${metadata}.${extension} "${hash}")
endforeach()
