# Real photographs, drawings and a seeded fractal as scene textures: ImageMagick's built-in
# images, written as PPM into the build tree when first needed.  Found at
# configure time: the target brimlet_matcher_textures exists only with ImageMagick.
# brimlet_matcher_textures(<target>) makes <target> depend on them and
# defines BRIMLET_TEXTURE_DIR for its sources.
# Debian's own name first: a plain "convert" on the PATH may be something else.
find_program(BRIMLET_CONVERT NAMES convert-im6.q16 convert)
set(BRIMLET_TEXTURE_DIR ${PROJECT_BINARY_DIR}/matcher-textures)
set(textureFiles
  ${BRIMLET_TEXTURE_DIR}/rose.ppm
  ${BRIMLET_TEXTURE_DIR}/granite.ppm
  ${BRIMLET_TEXTURE_DIR}/wizard.ppm
  ${BRIMLET_TEXTURE_DIR}/logo.ppm
  ${BRIMLET_TEXTURE_DIR}/clouds.ppm)
# Without ImageMagick there is no target, and whoever needs the textures
# leaves out what needs them (saying so).
if(BRIMLET_CONVERT AND NOT TARGET brimlet_matcher_textures)
  add_custom_command(OUTPUT ${textureFiles}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRIMLET_TEXTURE_DIR}
    COMMAND ${BRIMLET_CONVERT} rose: -resize 400x300! -depth 8 ${BRIMLET_TEXTURE_DIR}/rose.ppm
    COMMAND ${BRIMLET_CONVERT} -size 400x300 tile:granite: -depth 8 ${BRIMLET_TEXTURE_DIR}/granite.ppm
    COMMAND ${BRIMLET_CONVERT} wizard: -resize 300x400! -depth 8 ${BRIMLET_TEXTURE_DIR}/wizard.ppm
    COMMAND ${BRIMLET_CONVERT} logo: -resize 400x300! -depth 8 ${BRIMLET_TEXTURE_DIR}/logo.ppm
    # A seeded fractal: the same cloudy, photo-like surface on every run.
    COMMAND ${BRIMLET_CONVERT} -seed 7 -size 400x300 plasma:fractal -depth 8 ${BRIMLET_TEXTURE_DIR}/clouds.ppm
    VERBATIM)
  add_custom_target(brimlet_matcher_textures DEPENDS ${textureFiles})
endif()

function(brimlet_matcher_textures target)
  add_dependencies(${target} brimlet_matcher_textures)
  target_compile_definitions(${target} PRIVATE BRIMLET_TEXTURE_DIR="${BRIMLET_TEXTURE_DIR}")
endfunction()
