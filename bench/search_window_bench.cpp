// The whole search from a click on the search button to the results window
// shown, on the real windows (offscreen), against mizutori-scan, the same
// search run on the command line, over the same generated tree.
//
//   search_window_bench [TREE [TEXT]]
//
// Without TREE the scan benchmarks' tree is generated once under the build
// tree (bench/make_tree.py); TEXT is "mizutori" unless given. Prints the
// best of several runs of each, their ratio, and the longest time the event
// loop went unserved during a run. Runs off screen unless QT_QPA_PLATFORM
// says otherwise (QT_QPA_PLATFORM=xcb under Xvfb and a window manager).

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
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

// The longest time the event loop went unserved during a run: a timer due
// every millisecond notes the gaps between its turns.
struct GapProbe {
  QTimer timer;
  Clock::time_point last;
  Clock::duration longest{};
  void Start() {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longest = std::max(longest, now - last);
      last = now;
    });
    last = Clock::now();
    timer.start();
  }
  void Stop() {
    longest = std::max(longest, Clock::now() - last);
    timer.stop();
  }
};

double WindowOnce(const QString& directory, const QString& text, int& hits, double& gap) {
  frmKensaku->cbMoji->setEditText(text);
  frmKensaku->DirectoryListBox1->SetDirectory(directory);
  GapProbe probe;
  probe.Start();
  const auto start = Clock::now();
  frmKensaku->BitBtnKensaku->click();  // returns once the results window is shown
  const double seconds = Seconds(Clock::now() - start);
  probe.Stop();
  gap = std::max(gap, Seconds(probe.longest));
  hits = frmKekka->ListBox1->count();
  if (frmKekka->isVisible()) frmKekka->close();
  // The next click finds the search window settled on the screen, as a
  // user's click would.
  const auto settled = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < settled) QApplication::processEvents(QEventLoop::AllEvents, 10);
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
  double scan = 1e9, window = 1e9, gap = 0;
  int hits = 0;
  for (int i = 0; i < kRuns; ++i) {
    scan = std::min(scan, ScanOnce(command));
    window = std::min(window, WindowOnce(directory, QString::fromStdString(text), hits, gap));
  }
  mizutori::app::DestroyForms();

  std::printf("tree:            %s\n", root.string().c_str());
  std::printf("hits:            %d\n", hits);
  std::printf("mizutori-scan:   %.3f s (best of %d, process start included)\n", scan, kRuns);
  std::printf("search window:   %.3f s (best of %d, click to results shown)\n", window, kRuns);
  std::printf("ratio:           %.3f (goal: at most 1.1)\n", window / scan);
  std::printf("events unserved: %.1f ms at most (goal: at most 50)\n", gap * 1000);
  std::printf("platform:        %s\n", QGuiApplication::platformName().toUtf8().constData());
  return 0;
}
