// The whole search from a click on the search button to the results window
// shown, on the real windows (offscreen), against mizutori-scan, the same
// search run on the command line, over the same generated tree.
//
//   search_window_bench [TREE [TEXT]]
//
// Without TREE a tree is generated once under the build tree; TEXT is
// "needle" unless given. Prints the
// best of several runs of each, and their ratio.

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/forms.h"
#include "common/platform/platform.h"
#include "results/kekka.h"
#include "search/dirlist.h"
#include "search/kensaku.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 10;
constexpr int kTopDirs = 100;
constexpr int kSubDirs = 5;
constexpr int kFiles = 20;
constexpr int kLines = 100;

std::string Name(const char* prefix, int number, const char* suffix = "") {
  std::string name(prefix);
  name += std::to_string(number);
  name += suffix;
  return name;
}

// 10,000 files of 100 lines; every third file holds one "needle", so the run
// collects 3,334 hits and stays below the hit limit.
void Generate(const fs::path& root) {
  const fs::path stamp = root / ".complete";
  if (fs::exists(stamp)) return;
  fs::remove_all(root);
  int index = 0;
  for (int d = 0; d < kTopDirs; ++d) {
    for (int s = 0; s < kSubDirs; ++s) {
      const fs::path dir = root / Name("d", d) / Name("s", s);
      fs::create_directories(dir);
      for (int f = 0; f < kFiles; ++f, ++index) {
        std::ofstream out(dir / Name("f", f, ".txt"), std::ios::binary);
        const int hitLine = index % 3 == 0 ? index % kLines : -1;
        for (int line = 0; line < kLines; ++line) {
          out << "line " << line << " of file " << index << (line == hitLine ? " needle" : " hay")
              << " padding padding padding padding\r\n";
        }
      }
    }
  }
  std::ofstream(stamp) << "ok\n";
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ScanOnce(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "mizutori-scan failed\n");
    std::exit(1);
  }
  return Seconds(Clock::now() - start);
}

double WindowOnce(const QString& directory, const QString& text, int& hits) {
  frmKensaku->cbMoji->setEditText(text);
  frmKensaku->DirectoryListBox1->SetDirectory(directory);
  const auto start = Clock::now();
  frmKensaku->BitBtnKensaku->click();  // returns once the results window is shown
  const double seconds = Seconds(Clock::now() - start);
  hits = frmKekka->ListBox1->count();
  if (frmKekka->isVisible()) frmKekka->close();
  QApplication::processEvents();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::SetMessageHook([](const QString&, const QString& text, bool) {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  });
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(MIZUTORI_BENCH_TREE);
  if (argc <= 1) Generate(root);

  const std::string text = argc > 2 ? argv[2] : "needle";
  const std::string command =
      std::string("'") + MIZUTORI_SCAN + "' '" + text + "' '" + root.string() + "' > /dev/null";
  const QString directory = QString::fromStdString(root.string());

  mizutori::app::CreateForms();
  frmKensaku->show();
  QApplication::processEvents();
  // Taken in turns, so that both meet the same state of the machine.
  double scan = 1e9, window = 1e9;
  int hits = 0;
  for (int i = 0; i < kRuns; ++i) {
    scan = std::min(scan, ScanOnce(command));
    window = std::min(window, WindowOnce(directory, QString::fromStdString(text), hits));
  }
  mizutori::app::DestroyForms();

  std::printf("tree:            %s\n", root.string().c_str());
  std::printf("hits:            %d\n", hits);
  std::printf("mizutori-scan:   %.3f s (best of %d)\n", scan, kRuns);
  std::printf("search window:   %.3f s (best of %d, click to results shown)\n", window, kRuns);
  std::printf("ratio:           %.3f (goal: at most 1.1)\n", window / scan);
  return 0;
}
