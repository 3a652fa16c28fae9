#include "core/pool/shortturns.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "core/pool/tuning.h"

namespace mizutori {
namespace {

// The system's scheduling attributes of a thread, as sched_setattr(2) lays
// them out; the C library declares none.
struct SchedulingAttributes {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  // For the time-sharing policies, the length of turn asked for (since
  // Linux 6.12; 0 asks for the system's own).
  std::uint64_t runtime;
  std::uint64_t deadline;
  std::uint64_t period;
  std::uint32_t utilMin;
  std::uint32_t utilMax;
};

// The policies whose turns may be asked for: the time-sharing ones.
constexpr std::uint32_t kOther = 0;
constexpr std::uint32_t kBatch = 3;

bool Read(SchedulingAttributes& attributes) {
  attributes = {};
  return ::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0;
}

// Asks for turns of `length` with everything else as `now` holds it (the
// nice value above all: left out, it would be reset to 0).
bool Ask(SchedulingAttributes now, std::uint64_t length) {
  now.size = sizeof now;
  now.runtime = length;
  return ::syscall(SYS_sched_setattr, 0, &now, 0) == 0;
}

}  // namespace

ShortTurns::ShortTurns() {
  SchedulingAttributes now;
  if (!Read(now) || (now.policy != kOther && now.policy != kBatch)) return;
  const auto wanted = static_cast<std::uint64_t>(tuning::kRunTurn.count());
  if (now.runtime <= wanted) return;
  if (Ask(now, wanted)) before_ = now.runtime;
}

ShortTurns::~ShortTurns() {
  SchedulingAttributes now;
  if (before_ && Read(now)) Ask(now, *before_);
}

}  // namespace mizutori
