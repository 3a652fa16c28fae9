/*
 * Makes a private directory tree for a test and deletes it again. The constructor builds a root
 * path from the running test's name, the process id and a counter, clears what may lie there and
 * creates the directory. The making methods resolve their argument against that root, create
 * missing parents first and return the full path. Construction, destruction and RemoveTree share
 * one recursive removal.
 */
#include "tests/support/temptree.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mizutori::test {
namespace {

// By descriptor, so that paths longer than the system takes still go.
void RemoveAt(int parentFd, const char* name) {
  // O_NOFOLLOW makes the open fail on a symbolic link, so the link itself is unlinked below and
  // its target stays untouched. Plain files and FIFOs fail O_DIRECTORY and take the same branch.
  const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* dir = ::fdopendir(fd)) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") continue;
        // Each name is looked up relative to its parent's descriptor. After fdopendir succeeds,
        // closedir closes fd too, so just the failure branch closes it by hand.
        RemoveAt(fd, entry->d_name);
      }
      ::closedir(dir);
    } else {
      ::close(fd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
  } else {
    ::unlinkat(parentFd, name, 0);
  }
}

std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tree";
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterized cases
  }
  return name;
}

}  // namespace

TempTree::TempTree() {
  static std::atomic<int> serial{0};
  const std::filesystem::path base = MIZUTORI_TEST_TMP;
  std::filesystem::create_directories(base);
  // The counter runs on through the process: its first tree ends in "-0", the next in "-1".
  root_ = (base / (TestName() + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
              .string();
  RemoveTree(root_);
  std::filesystem::create_directories(root_);
}

TempTree::~TempTree() { RemoveTree(root_); }

std::string TempTree::Write(std::string_view relative, std::string_view bytes) const {
  const std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

std::string TempTree::MakeDir(std::string_view relative) const {
  const std::string path = Path(relative);
  std::filesystem::create_directories(path);
  return path;
}

std::string TempTree::Symlink(std::string_view relative, const std::string& target) const {
  const std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::create_symlink(target, path);
  return path.string();
}

std::string TempTree::Fifo(std::string_view relative) const {
  const std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path.string());
  return path.string();
}

void RemoveTree(const std::string& path) { RemoveAt(AT_FDCWD, path.c_str()); }

}  // namespace mizutori::test
