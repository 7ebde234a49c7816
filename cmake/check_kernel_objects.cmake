# cmake -DARCHIVE=<static library> -DNM=<nm> -P check_kernel_objects.cmake
# Fails when an object of the archive built for a wider instruction set
# (its source named *_sse41, *_avx2, *_avx512 or *_neon) carries a dynamic
# initialiser: that code would run when the library is loaded, before any
# processor check, and die with an illegal instruction on a processor
# without that set.  Tables of such files must be constant data (constexpr).
execute_process(COMMAND ${NM} -A ${ARCHIVE} OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}: ${errors}")
endif()
# nm -A: "archive:member: value type name", one symbol a line.
string(REGEX MATCHALL "[^\n]*_(sse41|avx2|avx512|neon)[^\n:]*\\.o:[^\n]*(_GLOBAL__sub_I_|\\.init_array)[^\n]*"
  initialisers "${symbols}")
if(initialisers)
  string(REPLACE ";" "\n  " initialisers "${initialisers}")
  message(FATAL_ERROR "kernel objects built for a wider instruction set run code at load "
    "(make their tables constexpr):\n  ${initialisers}")
endif()
