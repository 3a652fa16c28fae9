// A long session in the real windows (offscreen): search after search, each
// opening three browse windows from the results list and closing them again.
// What the closed windows held must not pile up.

#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/forms.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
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

// The resident set of this process, from the kernel's page count.
double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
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

TEST_F(FormsTest, ClosedBrowseWindowsLeaveTheMemoryFlatOverAHundredSearches) {
  constexpr int kSearches = 100;
  constexpr int kWindowsPerSearch = 3;
  [[maybe_unused]] constexpr double kBoundMegabytes = 20.0;
  tree.Write("a.txt", FileWithThreeHits());

  double afterFirst = 0;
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
    if (search == 1) afterFirst = ResidentMegabytes();
  }
  const double afterAll = ResidentMegabytes();
  std::printf(
      "[ soak     ] RSS after the first search %.1f MB, after %d searches %.1f MB (%+.1f)\n",
      afterFirst, kSearches, afterAll, afterAll - afterFirst);
  EXPECT_TRUE(messages.isEmpty());
#ifdef MIZUTORI_SOAK_ASAN
  // The sanitizer holds freed memory back to catch late uses: no bound.
#else
  EXPECT_LT(afterAll - afterFirst, kBoundMegabytes);
#endif
}

}  // namespace
