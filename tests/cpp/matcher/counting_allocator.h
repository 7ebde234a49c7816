#ifndef BRIMLET_TESTS_MATCHER_COUNTING_ALLOCATOR_H
#define BRIMLET_TESTS_MATCHER_COUNTING_ALLOCATOR_H

namespace brimlet {

// Calls of the global operator new so far in this process (the test binary
// replaces it in counting_allocator.cpp, kept apart so that no inlined
// new/delete pair is seen mismatched).
long allocationCount() noexcept;

}  // namespace brimlet

#endif
