/*
 * Tunes process-wide heaps and Qt's global pool; the heap calls compile to nothing where their
 * macros are undefined.
 */
#include "ui/platform/process.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <QThreadPool>

namespace mizutori::platform {

// The padding is 4 << 20 bytes, 4 MiB.
void PadHeaps() {
#if defined(M_TOP_PAD)
  ::mallopt(M_TOP_PAD, 4 << 20);
#endif
}

void LimitDrawingThreads() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace mizutori::platform
