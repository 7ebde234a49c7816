#include "jni/library_info.h"

#include <dlfcn.h>

#include <cstdio>

#include "channels/fill_kernels.h"
#include "cpu/kernel_limit.h"
#include "jni/build_variant.h"
#include "matcher/matcher_kernels.h"

#if !defined(BRIMLET_VARIANT_NAME) || !defined(BRIMLET_VERSION)
#error "BRIMLET_VARIANT_NAME and BRIMLET_VERSION come from the build"
#endif

#define BRIMLET_TEXT_OF(value) #value
#define BRIMLET_TEXT(value) BRIMLET_TEXT_OF(value)

namespace brimlet {

// The build, readable in the file without loading it: before it loads an
// installed library, the jar looks for this line and passes over a library
// of another build (another variant, size or version) for its own copy,
// since a library once loaded cannot be unloaded again.
extern const char libraryIdentity[];
__attribute__((used)) constexpr char libraryIdentity[] =
    "stereo_brimlet identity: variant " BRIMLET_VARIANT_NAME ", " BRIMLET_TEXT(BRIMLET_RECT_ROWS) " x " BRIMLET_TEXT(
        BRIMLET_RECT_COLS) ", version " BRIMLET_VERSION;

std::string describeLibrary() {
  // The file holding this very function: the one the JVM loaded, whatever
  // name it was asked for by.
  Dl_info self{};
  const char* path = "";
  if (dladdr(reinterpret_cast<void*>(&describeLibrary), &self) != 0 && self.dli_fname != nullptr) {
    path = self.dli_fname;
  }
  // snprintf, not std::to_string: its template would export a symbol of
  // the standard library's from this library.
  char size[32];
  std::snprintf(size, sizeof size, "%d\t%d", rectRows, rectCols);
  std::string description = BRIMLET_VARIANT_NAME;
  description += '\t';
  description += size;
  description += '\t';
  description += BRIMLET_VERSION;
  description += '\t';
  description += selectedFillKernels().name;
  description += '\t';
  // The widest range: narrower ones may take a set of shorter vectors.
  description += selectedMatcherKernels(256).name;
  description += '\t';
  description += kernelLimit().note;
  description += '\t';
  description += path;
  return description;
}

}  // namespace brimlet
