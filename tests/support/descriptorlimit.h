#pragma once
// Lowers the limit of open descriptors so that only `spare` more than are
// open now can be opened, and puts it back afterwards.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace mizutori::test {

class DescriptorLimit {
 public:
  explicit DescriptorLimit(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    // With none spare, the lowest free descriptor is past the limit.
    std::vector<int> probes;
    for (int i = 0; i < std::max(spare, 1); ++i) probes.push_back(::dup(0));
    const int highest = *std::max_element(probes.begin(), probes.end());
    for (const int fd : probes) ::close(fd);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(spare > 0 ? highest + 1 : highest);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

}  // namespace mizutori::test
