#pragma once
// A directory tree of the test's own under the build tree (MIZUTORI_TEST_TMP,
// set by the test target), removed again afterwards. Its name holds the
// test's name and the process, so cases running in parallel never share one.

#include <string>
#include <string_view>

namespace mizutori::test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's root, without a trailing "/".
  const std::string& Root() const { return root_; }
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Each makes its entry (and the directories above it) and returns its path.
  std::string Write(std::string_view relative, std::string_view bytes) const;
  std::string MakeDir(std::string_view relative) const;
  std::string Symlink(std::string_view relative, const std::string& target) const;
  std::string Fifo(std::string_view relative) const;

 private:
  std::string root_;
};

// Removes a tree however deep its paths go.
void RemoveTree(const std::string& path);

}  // namespace mizutori::test
