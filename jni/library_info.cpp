#include "jni/library_info.h"

#include <dlfcn.h>

#include "channels/fill_kernels.h"
#include "jni/build_variant.h"

#if !defined(BRIMLET_VARIANT_NAME) || !defined(BRIMLET_VERSION)
#error "BRIMLET_VARIANT_NAME and BRIMLET_VERSION come from the build"
#endif

namespace brimlet {

std::string describeLibrary() {
  // The file holding this very function: the one the JVM loaded, whatever
  // name it was asked for by.
  Dl_info self{};
  const char* path = "";
  if (dladdr(reinterpret_cast<void*>(&describeLibrary), &self) != 0 && self.dli_fname != nullptr) {
    path = self.dli_fname;
  }
  std::string description = BRIMLET_VARIANT_NAME;
  description += '\t';
  description += std::to_string(rectRows);
  description += '\t';
  description += std::to_string(rectCols);
  description += '\t';
  description += BRIMLET_VERSION;
  description += '\t';
  description += selectedFillKernels().name;
  description += '\t';
  description += path;
  return description;
}

}  // namespace brimlet
