#pragma once
// Small file trees made by the tests in a directory of their own under the
// build tree, removed again afterwards.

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

  // Creates a file (and the directories above it) holding `bytes`.
  std::string Write(std::string_view relative, std::string_view bytes) const;
  std::string MakeDir(std::string_view relative) const;
  std::string Symlink(std::string_view relative, const std::string& target) const;
  std::string Fifo(std::string_view relative) const;

 private:
  std::string root_;
};

// Removes a tree however deep its paths go.
void RemoveTree(const std::string& path);

// Descriptors this process holds open.
int OpenDescriptors();

// The bytes of a file as a string.
std::string Repeat(std::string_view piece, std::size_t times);

}  // namespace mizutori::test
