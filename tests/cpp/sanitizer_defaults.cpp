// Under BRIMLET_SANITIZE: a sanitizer report must not end a process with
// status 1, which is what the failure tests expect from the library itself
// (a leak report at exit would otherwise pass for the documented exit).
// ctest passes the full options (cmake/BrimletCompileOptions.cmake), which
// take precedence; this keeps the exit code when the binary runs by hand.
#define BRIMLET_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))
#define BRIMLET_STRINGIFY(x) #x
#define BRIMLET_EXIT_CODE_OPTION(code) "exitcode=" BRIMLET_STRINGIFY(code)

BRIMLET_SANITIZER_HOOK const char* __asan_default_options() {
  return BRIMLET_EXIT_CODE_OPTION(BRIMLET_SANITIZER_EXIT_CODE);
}
BRIMLET_SANITIZER_HOOK const char* __lsan_default_options() {
  return BRIMLET_EXIT_CODE_OPTION(BRIMLET_SANITIZER_EXIT_CODE);
}
