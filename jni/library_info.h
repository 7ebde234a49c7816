#ifndef BRIMLET_JNI_LIBRARY_INFO_H
#define BRIMLET_JNI_LIBRARY_INFO_H

#include <string>

namespace brimlet {

// What this build of the library is, for the jar to check itself against
// when it loads the library and for a program to ask at run time: the
// fields variant, rows, cols, version, colour-fill kernel, matcher kernel,
// the kernel limit asked for (empty when none) and the file the dynamic
// loader mapped this code from, separated by tabs (the path, last,
// may hold anything but a NUL).  Throws std::bad_alloc only.
std::string describeLibrary();

}  // namespace brimlet

#endif
