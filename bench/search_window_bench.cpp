// The whole search from a click on the search button to the results window
// shown, on the real windows (offscreen), against mizutori-scan, the same
// search run on the command line, over the same generated tree.
//
//   search_window_bench [TREE [TEXT]]
//
// Without TREE the scan benchmarks' tree is generated once under the build
// tree (bench/make_tree.py); TEXT is "mizutori" unless given. Prints the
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

// The tree the scan benchmarks use, written once by their generator.
void Generate(const fs::path& root) {
  // The generator writes TREE.expected last.
  if (fs::exists(root.string() + ".expected")) return;
  const std::string command =
      std::string("python3 '") + MIZUTORI_MAKE_TREE + "' '" + root.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not generate the tree\n");
    std::exit(1);
  }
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
  mizutori::platform::SetMessageHook([](const QString&, const QString& text, bool) {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  });
  const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(MIZUTORI_BENCH_TREE);
  if (argc <= 1) Generate(root);

  const std::string text = argc > 2 ? argv[2] : "mizutori";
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
  std::printf("mizutori-scan:   %.3f s (best of %d, process start included)\n", scan, kRuns);
  std::printf("search window:   %.3f s (best of %d, click to results shown)\n", window, kRuns);
  std::printf("ratio:           %.3f (goal: at most 1.1)\n", window / scan);
  return 0;
}
