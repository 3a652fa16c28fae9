#pragma once
// A run that the machine runs short for: out of descriptors (for this
// process or for all) or of memory. Never reported as a result of the
// files: not as an open error, nor as a directory without entries.

#include <cerrno>

namespace mizutori {

// The run cannot go on for want of descriptors or memory, and nothing more
// could be given back to it: it ends with the resource message and the
// hits found so far.
struct ResourceShortage {};

// Whether a failure is the system's shortage of the moment, not one of the
// file or directory.
inline bool OutOfResources(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

}  // namespace mizutori
