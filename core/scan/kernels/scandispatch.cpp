// Which kernels this processor runs, and the best of them.

#include "core/scan/kernels/scankernel.h"

namespace mizutori {
namespace scan {
namespace {

// Asks about the processor alone; a kernel it supports may still be absent from this build, which
// `Chosen` shows by nullptr.
bool Supports(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::kAuto:
    case ScanKernel::kPortable:
      return true;
#if defined(__x86_64__) || defined(__i386__)
    case ScanKernel::kSse2:
      return __builtin_cpu_supports("sse2");
    case ScanKernel::kAvx2:
      // The AVX2 flag does not vouch for popcnt or bmi, so each is asked for separately.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("bmi");
    case ScanKernel::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2");
#else
    case ScanKernel::kSse2:
    case ScanKernel::kAvx2:
    case ScanKernel::kAvx512:
      return false;
#endif
    case ScanKernel::kNeon:
      // Every aarch64 processor has Advanced SIMD; nothing to ask.
#if defined(__aarch64__)
      return true;
#else
      return false;
#endif
  }
  // Reached only by a value outside the enumeration, since each case above returns.
  return false;
}

// Does not ask the processor, so callers check `Supports` first; kAuto names no kernel of its own
// and gives nullptr.
const Kernel* Chosen(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::kPortable:
      return PortableKernel();
    case ScanKernel::kSse2:
      return Sse2Kernel();
    case ScanKernel::kAvx2:
      return Avx2Kernel();
    case ScanKernel::kAvx512:
      return Avx512Kernel();
    case ScanKernel::kNeon:
      return NeonKernel();
    case ScanKernel::kAuto:
      break;
  }
  return nullptr;
}

// Tries the widest first and passes over a kernel that either the processor or the build lacks;
// the portable one ends the search, so the result does not hang on either.
const Kernel* Best() {
  for (const ScanKernel kernel :
       {ScanKernel::kAvx512, ScanKernel::kAvx2, ScanKernel::kSse2, ScanKernel::kNeon}) {
    const Kernel* found = Supports(kernel) ? Chosen(kernel) : nullptr;
    if (found) return found;
  }
  return PortableKernel();
}

}  // namespace

const Kernel* KernelFor(ScanKernel kernel) {
  if (kernel == ScanKernel::kAuto) {
    // Initialized once, on the first kAuto call, even with several threads calling; later calls
    // reuse the pointer.
    static const Kernel* const best = Best();
    return best;
  }
  // A kernel asked for by name is not replaced by another.
  return Supports(kernel) ? Chosen(kernel) : nullptr;
}

}  // namespace scan

bool CanRunScanKernel(ScanKernel kernel) { return scan::KernelFor(kernel) != nullptr; }

}  // namespace mizutori
