// SPDX-License-Identifier: MIT
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvanto::posix {

// Hands back to the system the pages that freed memory leaves inside the heap. A program that
// runs all day calls it after one-off work (reading files, a menu, a window), whose freed memory
// the C library would otherwise keep mapped for good.
inline void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace orvanto::posix
