// A long session in the real windows (offscreen): search after search, each
// opening three browse windows from the results list and closing them again.
// What the closed windows and the finished runs held must not pile up: after
// the hundredth search the process holds the threads and the descriptors it
// held after the tenth, and no more than 3 MB more memory (the first
// searches fill Qt's caches and start its threads).

#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/forms.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/platform/process.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

#if defined(__SANITIZE_ADDRESS__)
#define MIZUTORI_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIZUTORI_SOAK_ASAN 1
#endif
#endif

namespace {

using guitest::DoubleClickRow;
using guitest::FormsTest;

// What the process holds at a moment.
struct Footprint {
  double residentMegabytes = 0;
  std::vector<std::string> threads;      // their names, sorted
  std::vector<std::string> descriptors;  // what each is open on, sorted
};

Footprint Measure() {
  Footprint now;
  // The resident set, from the kernel's page count.
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  now.residentMegabytes = static_cast<double>(resident) *
                          static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    now.threads.push_back(name);
  }
  // The listing's own descriptor is among them, the same each time.
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code gone;
    now.descriptors.push_back(std::filesystem::read_symlink(fd.path(), gone).string());
  }
  std::sort(now.threads.begin(), now.threads.end());
  std::sort(now.descriptors.begin(), now.descriptors.end());
  return now;
}

void Print(const char* when, const Footprint& footprint) {
  std::printf("[ soak     ] %s: RSS %.1f MB, %zu threads, %zu descriptors\n", when,
              footprint.residentMegabytes, footprint.threads.size(), footprint.descriptors.size());
}

// 300 lines, a hit every 100 from line 60 on: each browse window holds a
// full hundred lines.
std::string FileWithThreeHits() {
  std::string text;
  for (int i = 1; i <= 300; ++i) {
    text += i % 100 == 60 ? "a line with the needle in it" : "line " + std::to_string(i);
    text += " and enough text after it to make a line of some length\r\n";
  }
  return text;
}

TEST_F(FormsTest, ASessionOfAHundredSearchesStaysTheSizeOfItsTenth) {
  constexpr int kSearches = 100;
  constexpr int kSettled = 10;
  constexpr int kWindowsPerSearch = 3;
  [[maybe_unused]] constexpr double kBoundMegabytes = 3.0;
  // The heaps as the program's start-up sets them.
  mizutori::platform::PadHeaps();
  tree.Write("a.txt", FileWithThreeHits());
  // Files without a hit, so that every run's workers read and free.
  std::string other;
  for (int i = 1; i <= 100; ++i)
    other.append("line ").append(std::to_string(i)).append(" holds nothing\n");
  for (int i = 0; i < 300; ++i) {
    std::string name = "d";
    name.append(std::to_string(i % 10)).append("/f").append(std::to_string(i)).append(".txt");
    tree.Write(name, other);
  }

  Footprint settled;
  for (int search = 1; search <= kSearches; ++search) {
    Search(QStringLiteral("needle"), tree.Root());
    ASSERT_TRUE(frmKekka->isVisible()) << "search " << search;
    ASSERT_EQ(frmKekka->ListBox1->count(), kWindowsPerSearch);
    Settle();

    std::vector<QPointer<TfrmBrowse>> opened;
    for (int row = 0; row < kWindowsPerSearch; ++row) {
      DoubleClickRow(row);
      TfrmBrowse* window = frmKensaku->BrowseWindows().back();
      ASSERT_TRUE(window->isVisible()) << "search " << search << ", row " << row;
      ASSERT_EQ(window->Memo1->textCursor().selectedText(), QStringLiteral("needle"));
      opened.emplace_back(window);
    }
    Settle();  // shown and painted, as on the screen
    // Closed one at a time, the tick and an arrangement walking those left.
    for (std::size_t k = 0; k < opened.size(); ++k) {
      opened[k]->close();
      frmKensaku->Timer1Timer();
      if (k + 1 < opened.size()) opened.back()->SpeedButtonCascadeClick();
    }
    Settle();
    for (const QPointer<TfrmBrowse>& window : opened) EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(frmKensaku->BrowseWindows().empty());
    frmKekka->close();
    Settle();
    if (search == kSettled) settled = Measure();
  }
  const Footprint last = Measure();
  Print("after the 10th search", settled);
  Print("after the 100th search", last);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(last.threads, settled.threads);
  EXPECT_EQ(last.descriptors, settled.descriptors);
#ifdef MIZUTORI_SOAK_ASAN
  // The sanitizer holds freed memory back to catch late uses: no bound.
#else
  EXPECT_LT(last.residentMegabytes - settled.residentMegabytes, kBoundMegabytes);
#endif
}

}  // namespace
