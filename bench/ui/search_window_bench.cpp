// The whole search from a click on the search button to the results window
// shown, on the real windows (offscreen), against mizutori-scan, the same
// search run on the command line, over the same generated tree.
//
//   search_window_bench [TREE [TEXT]]
//
// Without TREE the scan benchmarks' tree is generated once under the build
// tree (bench/make_tree.py); TEXT is "mizutori" unless given. Prints the
// best and the median of several runs of each, their ratios, the longest
// time the event loop went unserved during a run, and where the window's
// time went: the events it handled during a run (repaints, showings), timed
// one by one. Runs off screen unless QT_QPA_PLATFORM says otherwise
// (QT_QPA_PLATFORM=xcb under Xvfb and a window manager).

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QMetaEnum>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/forms.h"
#include "core/search/searchrun.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensaku.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 21;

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
double Ms(Clock::duration d) { return Seconds(d) * 1000; }

double ScanOnce(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "mizutori-scan failed\n");
    std::exit(1);
  }
  return Seconds(Clock::now() - start);
}

// Times every event the application delivers while a run is under way, by
// kind and receiver (outermost deliveries only: a repaint's own paint events
// count in the repaint). A delivery costs a lookup and two clock reads more;
// names are made once per kind and receiver.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  struct Cost {
    std::string name;
    int count = 0;
    Clock::duration total{};
    Clock::duration longest{};
  };
  bool recording = false;
  std::map<std::pair<int, const QObject*>, Cost> costs;

  bool notify(QObject* receiver, QEvent* event) override {
    if (!recording || depth_ > 0) return QApplication::notify(receiver, event);
    const int type = event->type();
    // Named before the delivery, which may destroy the receiver.
    Cost& cost = costs[{type, receiver}];
    if (cost.name.empty()) cost.name = Name(receiver, type);
    const auto start = Clock::now();
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    const auto spent = Clock::now() - start;
    ++cost.count;
    cost.total += spent;
    cost.longest = std::max(cost.longest, spent);
    return result;
  }

 private:
  static std::string Name(const QObject* receiver, int type) {
    const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    QString name = kind ? QString::fromLatin1(kind) : QString::number(type);
    name += QLatin1String(" to ") + QLatin1String(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty()) name += u' ' + receiver->objectName();
    return name.toStdString();
  }
  int depth_ = 0;
};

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

// Lets the windows settle on the screen, as they have when a user clicks.
void Settle() {
  const auto settled = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < settled) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

double WindowOnce(TimedApplication& app, const QString& directory, const QString& text, int& hits,
                  double& gap) {
  frmKensaku->cbMoji->setEditText(text);
  frmKensaku->DirectoryListBox1->SetDirectory(directory);
  GapProbe probe;
  probe.Start();
  app.recording = true;
  const auto start = Clock::now();
  frmKensaku->BitBtnKensaku->click();  // returns once the results window is shown
  const double seconds = Seconds(Clock::now() - start);
  app.recording = false;
  probe.Stop();
  gap = std::max(gap, Seconds(probe.longest));
  hits = frmKekka->ListBox1->count();
  if (frmKekka->isVisible()) frmKekka->close();
  Settle();
  return seconds;
}

// The same run in this process with no window at all: what the run costs
// before any window work.
class BareHost : public mizutori::SearchHost {
 public:
  BareHost(std::string text, std::string directory)
      : text_(std::move(text)), directory_(std::move(directory)) {}
  std::optional<mizutori::SearchTextForms> SearchText() override {
    return mizutori::SearchTextFormsOf(text_);
  }
  void AppendHistory() override {}
  std::string CurrentDirectory() override { return directory_; }
  void SetStatus(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  void ProcessEvents() override {}
  void ShowCancelButton() override {}
  void RestoreButtons() override {}
  bool CaseSensitive() override { return false; }
  const std::vector<std::string>& FilterTexts(mizutori::FilterRow) override { return none_; }
  void ClearResults() override {}
  bool AppendHit(const mizutori::HitRecord&) override { return true; }
  std::optional<std::int16_t> TextWidth(const mizutori::HitRecord& hit) override {
    return static_cast<std::int16_t>(hit.Entry.size() * 8);
  }
  std::optional<std::int16_t> TextHeight(const mizutori::HitRecord&) override { return 18; }
  void ShowResults() override {}

 private:
  std::string text_;
  std::string directory_;
  std::vector<std::string> none_;
};

double BareOnce(const std::string& text, const std::string& directory) {
  BareHost host(text, directory);
  mizutori::SearchSession session;
  const auto start = Clock::now();
  mizutori::RunSearch(session, host);
  return Seconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintCosts(const char* what,
                const std::map<std::pair<int, const QObject*>, TimedApplication::Cost>& table,
                int runs) {
  std::vector<TimedApplication::Cost> costs;
  for (const auto& [key, cost] : table) costs.push_back(cost);
  std::sort(costs.begin(), costs.end(),
            [](const auto& a, const auto& b) { return a.total > b.total; });
  Clock::duration all{};
  for (const TimedApplication::Cost& cost : costs) all += cost.total;
  std::printf("%s: %.2f ms a run in events in all\n", what, Ms(all) / runs);
  for (const TimedApplication::Cost& cost : costs) {
    if (Ms(cost.total) / runs < 0.05) break;
    std::printf("  %7.2f ms a run, %5.1f a run, longest %6.2f ms: %s\n", Ms(cost.total) / runs,
                static_cast<double>(cost.count) / runs, Ms(cost.longest), cost.name.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication application(argc, argv);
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
  Settle();
  // The tree in the page cache first; then the program's first search, on
  // its own: the results window's first showing, the fonts first used.
  ScanOnce(command);
  const double firstScan = ScanOnce(command);
  int hits = 0;
  double gap = 0;
  const double first = WindowOnce(application, directory, QString::fromStdString(text), hits, gap);
  const double firstGap = gap;
  const auto firstCosts = application.costs;
  application.costs.clear();
  gap = 0;
  // Taken in turns, so that both meet the same state of the machine.
  std::vector<double> scans, windows, bares;
  for (int i = 0; i < kRuns; ++i) {
    scans.push_back(ScanOnce(command));
    windows.push_back(WindowOnce(application, directory, QString::fromStdString(text), hits, gap));
    bares.push_back(BareOnce(text, root.string()));
  }
  mizutori::app::DestroyForms();

  const double scanBest = *std::min_element(scans.begin(), scans.end());
  const double windowBest = *std::min_element(windows.begin(), windows.end());
  std::printf("tree:            %s\n", root.string().c_str());
  std::printf("hits:            %d\n", hits);
  std::printf("mizutori-scan:   %.1f ms best, %.1f ms median of %d (process start included)\n",
              scanBest * 1000, Median(scans) * 1000, kRuns);
  std::printf("search window:   %.1f ms best, %.1f ms median of %d (click to results shown)\n",
              windowBest * 1000, Median(windows) * 1000, kRuns);
  std::printf("run, no window:  %.1f ms best, %.1f ms median of %d (in this process)\n",
              *std::min_element(bares.begin(), bares.end()) * 1000, Median(bares) * 1000, kRuns);
  // Each round's figures against each other: a shared machine's busy spells
  // move the three of a round alike.
  std::vector<double> ratios, own;
  for (int i = 0; i < kRuns; ++i) {
    ratios.push_back(windows[i] / scans[i]);
    own.push_back(windows[i] - bares[i]);
  }
  std::printf("ratio:           %.3f best, %.3f median of rounds (goal: at most 1.1)\n",
              windowBest / scanBest, Median(ratios));
  std::printf(
      "window's own:    %.1f ms median of rounds (search window less the run with no window)\n",
      Median(own) * 1000);
  std::printf("events unserved: %.1f ms at most (goal: at most 50)\n", gap * 1000);
  std::printf(
      "first search:    %.1f ms, mizutori-scan just before %.1f ms, events unserved %.1f ms\n",
      first * 1000, firstScan * 1000, firstGap * 1000);
  std::printf("platform:        %s\n", QGuiApplication::platformName().toUtf8().constData());

  // The events of the window path, costliest first, per run.
  PrintCosts("events handled", application.costs, kRuns);
  PrintCosts("first search", firstCosts, 1);
  return 0;
}
