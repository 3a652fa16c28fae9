/*
 * Tells whether a directory lies on another file system by comparing its device number with that
 * of the starting directory, both asked through the same probe.
 */
#include "core/walk/device.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace mizutori {

std::optional<std::uint64_t> SystemDevice(int dirFd, const char* name) {
  struct stat st;
  // An automount point is not mounted just to be passed over.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_dev);
}

std::optional<std::uint64_t> DeviceCheck::DeviceOf(int dirFd, const char* name) const {
  if (dirFd < 0) return std::nullopt;
  return probe_ ? probe_(dirFd, name) : SystemDevice(dirFd, name);
}

bool DeviceCheck::Elsewhere(int dirFd, const char* name) const {
  if (!root_) return false;
  const std::optional<std::uint64_t> device = DeviceOf(dirFd, name);
  // A device that cannot be asked counts as not elsewhere; only two known, differing numbers give
  // true.
  return device && *device != *root_;
}

}  // namespace mizutori
