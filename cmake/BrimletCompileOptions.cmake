# Settings every target of the project takes through brimlet_compile_options().
function(brimlet_compile_options target)
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<BOOL:${BRIMLET_WARNINGS_AS_ERRORS}>:-Werror>)
  if(BRIMLET_SANITIZE)
    # float-cast-overflow and float-divide-by-zero are not part of
    # "undefined"; a NaN cast to int is otherwise silent on x86.
    set(sanitizers -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
      -fno-sanitize-recover=all)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      # The JVM can only preload a shared runtime; clang links a static one by default.
      list(APPEND sanitizers -shared-libsan)
    endif()
    target_compile_options(${target} PRIVATE ${sanitizers} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE ${sanitizers})
  endif()
endfunction()

# The sanitizers' run-time options, kept here once for every process that
# runs sanitized code: the C++ tests (through ctest's environment and, as a
# fallback, compiled into the test binary), the JVMs of the Java tests and
# the child JVMs they start (which inherit them).
#   use_tls=0            without it LeakSanitizer crashes on the JVM's threads
#   malloc_context_size  4 keeps the JVM's suppressions off the library's stacks
#   handle_segv=0        the JVM handles its own SIGSEGVs (safepoints, null checks)
#   exitcode             a status of its own, apart from the library's exit(1)
set(BRIMLET_SANITIZER_EXIT_CODE 86)
set(BRIMLET_SANITIZER_OPTIONS
  "ASAN_OPTIONS=detect_leaks=1:malloc_context_size=4:handle_segv=0:exitcode=${BRIMLET_SANITIZER_EXIT_CODE}"
  "LSAN_OPTIONS=use_tls=0:exitcode=${BRIMLET_SANITIZER_EXIT_CODE}:suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/lsan-jvm.supp"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# What a JVM needs to load a sanitized library (BRIMLET_SANITIZER_ENVIRONMENT,
# a list of VAR=value for a test's ENVIRONMENT; empty when not sanitizing):
# the runtime preloaded, since it must come first, and the options above.
set(BRIMLET_SANITIZER_ENVIRONMENT "")
if(BRIMLET_SANITIZE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(runtimeName libclang_rt.asan-x86_64.so)
  else()
    set(runtimeName libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtimeName}
    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
    message(FATAL_ERROR "BRIMLET_SANITIZE: ${CMAKE_CXX_COMPILER} does not know where ${runtimeName} is")
  endif()
  set(BRIMLET_SANITIZER_ENVIRONMENT "LD_PRELOAD=${runtime}" ${BRIMLET_SANITIZER_OPTIONS})
  unset(runtime)
  unset(runtimeName)
endif()

# brimlet_check_kernel_objects(target): after target (a static library
# holding vector kernels) is built, fails the build when one of its kernel
# objects would run code at load (cmake/check_kernel_objects.cmake).  Not
# under the sanitizers, whose instrumentation gives every object a
# constructor of its own (compiled for the baseline).
function(brimlet_check_kernel_objects target)
  if(NOT BRIMLET_SANITIZE)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DARCHIVE=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM}
        -P ${PROJECT_SOURCE_DIR}/cmake/check_kernel_objects.cmake
      VERBATIM)
  endif()
endfunction()

# brimlet_add_kernel_sets(target STEM stem X86 set...): a layer's vector
# kernels, one source a set (STEM_SET.cpp), each alone compiled for its
# instruction set; the rest of the target stays at the baseline and picks a
# set at run time through cpu/, so it loads on any processor of its
# architecture.  X86 names the x86-64 sets: sse41, avx2, avx512 (F, BW, VL).
# On AArch64 the set is STEM_neon.cpp, whose NEON needs no flags.  Defines
# BRIMLET_X86_KERNELS and BRIMLET_NEON_KERNELS (0 or 1) for the target and
# what links it, and checks the kernel objects.
function(brimlet_add_kernel_sets target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "STEM" "X86")
  set(flags_sse41 "-msse4.1")
  set(flags_avx2 "-mavx2")
  set(flags_avx512 "-mavx512f;-mavx512bw;-mavx512vl")
  set(x86Kernels 0)
  set(neonKernels 0)
  if(BRIMLET_SIMD AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    foreach(set IN LISTS arg_X86)
      if(NOT DEFINED flags_${set})
        message(FATAL_ERROR "brimlet_add_kernel_sets(${target}): no instruction set '${set}' "
          "(sse41, avx2 or avx512)")
      endif()
      target_sources(${target} PRIVATE ${arg_STEM}_${set}.cpp)
      set_source_files_properties(${arg_STEM}_${set}.cpp PROPERTIES COMPILE_OPTIONS "${flags_${set}}")
    endforeach()
    set(x86Kernels 1)
  elseif(BRIMLET_SIMD AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    target_sources(${target} PRIVATE ${arg_STEM}_neon.cpp)
    set(neonKernels 1)
  endif()
  target_compile_definitions(${target} PUBLIC
    BRIMLET_X86_KERNELS=${x86Kernels}
    BRIMLET_NEON_KERNELS=${neonKernels})
  target_link_libraries(${target} PUBLIC brimlet_cpu)
  brimlet_check_kernel_objects(${target})
endfunction()
