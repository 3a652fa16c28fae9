#pragma once
// The walk stays on the file system of its starting directory. A drive here
// is a mounted file system: a directory on another one than the starting
// directory is another drive, which a search never enters.

#include <cstdint>
#include <functional>
#include <optional>

namespace mizutori {

// The device of the entry `name` of the directory open as `dirFd` ("." for
// that directory itself), asked without following a link or mounting an
// automount point; nullopt when that cannot be asked. Tests give a stand-in
// to place a directory on another file system without mounting one. It is
// called from the workers that list directories ahead too, at once.
using DeviceProbe = std::function<std::optional<std::uint64_t>(int dirFd, const char* name)>;

// The system's answer.
std::optional<std::uint64_t> SystemDevice(int dirFd, const char* name);

class DeviceCheck {
 public:
  // An empty probe asks the system.
  explicit DeviceCheck(DeviceProbe probe) : probe_(std::move(probe)) {}
  // The starting directory, open as `rootFd` (-1: not open, and nothing is
  // ever elsewhere). Set before any other call, and not again.
  void SetRoot(int rootFd) { root_ = DeviceOf(rootFd, "."); }
  // Whether the subdirectory `name` of `dirFd` is on another file system.
  bool Elsewhere(int dirFd, const char* name) const;

 private:
  std::optional<std::uint64_t> DeviceOf(int dirFd, const char* name) const;
  DeviceProbe probe_;
  std::optional<std::uint64_t> root_;
};

}  // namespace mizutori
