// A save of all results that cannot be finished, on folders that really
// fail: a small tmpfs filled to its last byte, and a folder that cannot be
// written to. The file named stays as it was (or absent, when it was new),
// nothing else is left beside it, and the message says which.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QListWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/forms.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/platform/desktop.h"
#include "ui/results/kekka.h"

namespace {

// What the file held before the save.
constexpr char kBefore[] = "1: /前の検索/a.txt: Line1: needle\n";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in `folder`, sorted, each after a space.
std::string NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) joined += " " + name;
  return joined;
}

// A 64 KB tmpfs at `where`, unmounted however the test ends. Only a user
// the system lets mount (root, mostly) gets one.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::filesystem::path& where) : where_(where) {
    std::filesystem::create_directories(where);
    if (::mount("mizutori-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0)
      mounted_ = true;
    else
      refusal_ = std::string("no tmpfs may be mounted here: ") + std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Refusal() const { return refusal_; }

  // Writes a file that takes every byte left.
  void Fill() const {
    const int fd = ::open((where_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last page may still take a few bytes.
    while (::write(fd, "f", 1) == 1) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC);
  }

  // Mounts it again read-only, its files kept.
  bool MakeReadOnly() const {
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                   nullptr) == 0;
  }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string refusal_;
};

// Takes write permission away from a folder and gives it back at the end,
// so that the tree can be removed.
class WriteProtected {
 public:
  explicit WriteProtected(const std::filesystem::path& folder) : folder_(folder) {
    ::chmod(folder_.c_str(), 0555);
  }
  ~WriteProtected() { ::chmod(folder_.c_str(), 0755); }
  WriteProtected(const WriteProtected&) = delete;
  WriteProtected& operator=(const WriteProtected&) = delete;

 private:
  std::filesystem::path folder_;
};

enum class Failure { kFullDisk, kReadOnlyFolder };

struct Case {
  const char* name;
  Failure failure;
  bool overExisting;  // saved over a file that holds kBefore
  int results;        // lines of results saved
  const char* shownAfterPath;
  const char* leftInFolder;  // as NamesIn gives them
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SaveFails : public guitest::FormsTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // 300 results are far larger than the file saved over, and than what
    // Qt writes at a time: a file written in place would be cut, not left
    // empty. Two fit in what Qt keeps before it writes: their failure
    // shows only as Qt writes them out at the end.
    const int results = GetParam().results;
    std::string lines;
    for (int i = 1; i <= results; ++i) lines += "needle on line " + std::to_string(i) + "\r\n";
    tree.Write("src/a.txt", lines);
    Search(QStringLiteral("needle"), QString::fromStdString((tree.root() / "src").string()));
    Settle();
    ASSERT_EQ(frmKekka->ListBox1->count(), results);
  }
  void TearDown() override {
    mizutori::platform::SetDesktopHooks({});
    FormsTest::TearDown();
  }

  // Saves all results to `target` as if chosen in the file dialog.
  void SaveTo(const std::filesystem::path& target) {
    mizutori::platform::SetDesktopHooks(
        {[target](const QString&, const QString&) { return QString::fromStdString(target); },
         nullptr});
    frmKekka->SaveAllEntries();
  }
};

TEST_P(SaveFails, LeavesTheFileAsItWasAndSaysSo) {
  const Case& c = GetParam();
  const std::filesystem::path folder = tree.root() / "save";
  const std::filesystem::path target = folder / "結果.txt";
  SmallTmpfs disk(folder);
  std::optional<WriteProtected> protectedFolder;
  if (c.failure == Failure::kFullDisk) {
    if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
    if (c.overExisting) std::ofstream(target, std::ios::binary) << kBefore;
    ASSERT_NO_FATAL_FAILURE(disk.Fill());
  } else {
    if (c.overExisting) std::ofstream(target, std::ios::binary) << kBefore;
    // Permissions hold a user back; root, past them, needs a read-only
    // mount instead.
    protectedFolder.emplace(folder);
    if (::access(folder.c_str(), W_OK) == 0) {
      if (!disk.Mounted())
        GTEST_SKIP() << "this user writes past permissions, and " << disk.Refusal();
      ASSERT_TRUE(disk.MakeReadOnly()) << std::strerror(errno);
    }
  }

  SaveTo(target);

  EXPECT_EQ(messages, QStringList{QStringLiteral("File Write Error.\r\nFile Name = ") +
                                  QString::fromStdString(target.string()) +
                                  QString::fromUtf8(c.shownAfterPath)});
  EXPECT_EQ(NamesIn(folder), c.leftInFolder);
  if (c.overExisting) {
    EXPECT_EQ(ReadAll(target), "1: /前の検索/a.txt: Line1: needle\n");
  }
}

// What each failure leaves the user: the message's end and the folder's
// names (a temporary file left over would be among them).
const Case kCases[] = {
    {"FullDiskNewFile", Failure::kFullDisk, false, 300, "\r\nこのファイルは作成されていません。",
     " filler"},
    {"FullDiskOverAFile", Failure::kFullDisk, true, 300, "\r\nこのファイルは元のままです。",
     " filler 結果.txt"},
    // Guards a fault: Qt's commit() took a write that failed as it emptied
    // its buffer for a whole file, and put an empty file in the file's place.
    {"FullDiskNewFileOfTwoLines", Failure::kFullDisk, false, 2,
     "\r\nこのファイルは作成されていません。", " filler"},
    {"FullDiskOverAFileWithTwoLines", Failure::kFullDisk, true, 2,
     "\r\nこのファイルは元のままです。", " filler 結果.txt"},
    {"ReadOnlyFolderNewFile", Failure::kReadOnlyFolder, false, 300,
     "\r\nこのファイルは作成されていません。", ""},
    {"ReadOnlyFolderOverAFile", Failure::kReadOnlyFolder, true, 300,
     "\r\nこのファイルは元のままです。", " 結果.txt"},
};

std::string CaseName(const ::testing::TestParamInfo<Case>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(Results, SaveFails, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
