// Every text the program shows the user in a message box or on the search
// window's status line, each once and in its exact words, reached by what
// makes the program show it: a search in the search window over a fixture
// tree, a double-click in the results list, a command of the results window,
// the help window's scroller. A changed word fails here.
//
// The expected texts are written out; only a fixture path is put in where
// the message names the file. Three texts cannot come about here and are
// held where their code is tested: the browse window that cannot be made and
// the entry whose number is none (the loader's tests), and the C library
// without a code page 932 converter (a machine without one).

#include <sys/resource.h>
#include <unistd.h>

#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/forms.h"
#include "core/run/session.h"
#include "core/search/searchrun.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"
#include "tests/support/descriptorlimit.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/help/marquee.h"
#include "ui/platform/desktop.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::FormsTest;

std::string Nested(int levels) {
  std::string path;
  for (int i = 1; i <= levels; ++i) path.append("d").append(std::to_string(i)).append("/");
  return path;
}

using mizutori::test::DescriptorLimit;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The messages of a run whose window side fails or gives what only the
// console tool can give: the windows' own host never fails to add or
// measure an entry, and a typed text is always valid UTF-8.
QStringList RunWithHost(const std::function<void(mizutori::test::RecordingHost&)>& setup,
                        const std::filesystem::path& directory, int spareDescriptors = 0) {
  mizutori::test::RecordingHost host;
  host.directory = directory.string();
  setup(host);
  mizutori::SearchSession session;
  if (spareDescriptors > 0) {
    // A sanitized build checks an object's type through a pipe the first
    // time it meets the type: the same run once without the limit meets it.
    mizutori::test::RecordingHost first = host;
    mizutori::SearchSession firstSession;
    mizutori::RunSearch(firstSession, first);
    DescriptorLimit limit(spareDescriptors);
    mizutori::RunSearch(session, host);
  } else {
    mizutori::RunSearch(session, host);
  }
  QStringList shown;
  for (const std::string& text : host.messages) shown << Q(text);
  return shown;
}

// The row of the results list that holds the entry of `file`.
int RowOf(const std::filesystem::path& file) {
  for (std::size_t row = 0; row < frmKekka->Hits.size(); ++row)
    if (frmKekka->Hits[row].Path == file.string()) return static_cast<int>(row);
  ADD_FAILURE() << "no entry of " << file;
  return 0;
}

// Opens the entry of `file` in the results list as a double-click does.
void DoubleClickEntryOf(const std::filesystem::path& file) {
  QListWidget* list = frmKekka->ListBox1;
  const QPoint at = list->visualItemRect(list->item(RowOf(file))).center();
  // The first click of a double-click selects the line.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(FormsTest, EveryMessageInItsOwnWords) {
  const std::filesystem::path none = tree.Write("none/a.txt", "abc\r\n").parent_path();
  tree.Write("deep/" + Nested(50) + "x.txt", "needle");
  const std::filesystem::path unreadable = tree.Symlink("unreadable/mem", "/proc/self/mem");
  const std::filesystem::path lines =
      tree.Write("lines/many", mizutori::test::Repeat("\n", 65534) + "needle");
  const std::filesystem::path hits =
      tree.Write("hits/many", mizutori::test::Repeat("needle\n", 4001));
  const std::filesystem::path unopened = tree.Write("unopened/a", "abc\n");
  const std::filesystem::path two = tree.Write("two/a", "abc\n").parent_path();
  tree.Write("two/b", "abc\n");
  std::string hundred;
  for (int i = 1; i <= 100; ++i) hundred += i == 60 ? "needle\r\n" : "line\r\n";
  const std::filesystem::path shortened = tree.Write("excerpt/shortened.txt", hundred);
  const std::filesystem::path removed = tree.Write("excerpt/removed.txt", "needle\r\n");
  const auto parentOf = [](const std::filesystem::path& path) { return Q(path.parent_path()); };
  const auto searchIn = [this](const QString& text, const QString& directory) {
    return [this, text, directory] {
      Search(text, directory);
      if (frmKekka->isVisible()) frmKekka->close();
    };
  };
  const std::filesystem::path saveTo = tree.root() / "no such dir" / "saved.txt";
  // What the status line says while a message about a file shows.
  const auto statusAtMessage = [this](const QString& directory) {
    return [this, directory] {
      QStringList statuses;
      OnMessage = [&](const QString&) { statuses << frmKensaku->Panel1->text(); };
      Search(QStringLiteral("needle"), directory);
      OnMessage = nullptr;
      if (frmKekka->isVisible()) frmKekka->close();
      // The line number the status has reached depends on when it was last
      // drawn; its words do not.
      messages = statuses.replaceInStrings(QRegularExpression(QStringLiteral("\\d+$")),
                                           QStringLiteral("N"));
    };
  };

  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> shown;  // UTF-8
  };
  const Case cases[] = {
      // The search run.
      {"empty search text", searchIn(QString(), Q(none)), {"検索文字列を指定してください"}},
      {"nothing found", searchIn(QStringLiteral("needle"), Q(none)), {"該当なし"}},
      {"fifty levels down",
       searchIn(QStringLiteral("needle"), Q(tree.root() / "deep")),
       {"Directory Level too deep!", "該当なし"}},
      {"a file that cannot be read",
       searchIn(QStringLiteral("needle"), parentOf(unreadable)),
       {"File Read Error.\r\nFile Name = " + unreadable.string(), "該当なし"}},
      {"too many lines",
       searchIn(QStringLiteral("needle"), parentOf(lines)),
       {"行が多すぎます。\r\n" + lines.string() + "の検索は途中で中断されました。", "該当なし"}},
      {"too many hits",
       searchIn(QStringLiteral("needle"), parentOf(hits)),
       {"バッファーオーバーフロー\r\n検索範囲を絞ってください"}},
      {"the prompt, after a run",
       [&] { messages = QStringList{frmKensaku->Panel1->text()}; },
       {"検索条件を指定してください。"}},
      {"the file at hand",
       statusAtMessage(parentOf(unreadable)),
       {"検索中:" + unreadable.string(), "検索条件を指定してください。"}},
      {"the file and line at hand",
       statusAtMessage(parentOf(lines)),
       {"検索中:" + lines.string() + " Line: N", "検索条件を指定してください。"}},
      // A run with room for the directory's listing but none for a file:
      // the machine ran short, which is neither the file's fault nor a
      // search that found nothing.
      {"a run without a descriptor for a file",
       [&] {
         messages << RunWithHost([](mizutori::test::RecordingHost&) {}, unopened.parent_path(), 1);
       },
       {"リソースがたりません。\r\n検索対象を絞ってください"}},
      {"an entry that cannot be added",
       [&] {
         messages << RunWithHost([](mizutori::test::RecordingHost& h) { h.failAppendAt = 1; }, two);
       },
       {"リソースがたりません。\r\n検索対象を絞ってください"}},
      {"an entry that cannot be measured",
       [&] {
         messages << RunWithHost([](mizutori::test::RecordingHost& h) { h.failHeightAt = 1; }, two);
       },
       {"該当件数が多すぎて表示できません。\r\n検索範囲を絞ってください"}},
      {"a text that neither code page 932 nor UTF-8 holds",
       [&] {
         messages << RunWithHost(
             [](mizutori::test::RecordingHost& h) { h.searchText = std::nullopt; }, two);
       },
       {"検索文字列にシフトJIS(コードページ932)で表せない文字が含まれています"}},
      // A double-click on a hit whose file changed since the search.
      {"the file gone",
       [&] {
         Search(QStringLiteral("needle"), parentOf(removed));
         std::filesystem::remove(removed);
         DoubleClickEntryOf(removed);
       },
       {"File Open Error\r\n" + removed.string()}},
      {"the file shortened",
       [&] {
         std::ofstream(shortened, std::ios::binary | std::ios::trunc) << "one\r\ntwo\r\n";
         DoubleClickEntryOf(shortened);
       },
       {"Unexpected EOF"}},
      {"nothing selected",
       [&] {
         frmKekka->ListBox1->clearSelection();
         QTest::mouseDClick(frmKekka->ListBox1->viewport(), Qt::LeftButton, {},
                            QPoint(5, frmKekka->ListBox1->viewport()->height() - 2));
       },
       {"リストのインデックスが範囲を超えています。"}},
      // The results window's commands.
      {"saving where no file can be written",
       [&] {
         mizutori::platform::SetDesktopHooks(
             {[&](const QString&, const QString&) { return Q(saveTo); }, nullptr});
         frmKekka->SaveAllEntries();
         mizutori::platform::SetDesktopHooks({});
       },
       {"File Write Error.\r\nFile Name = " + saveTo.string() +
        "\r\nこのファイルは作成されていません。"}},
      {"the desktop opening nothing",
       [&] {
         mizutori::platform::SetDesktopHooks({nullptr, [](const QUrl&) { return false; }});
         frmKekka->ListBox1->setCurrentRow(RowOf(shortened));
         frmKekka->OpenEntryFile();
         mizutori::platform::SetDesktopHooks({});
         frmKekka->close();
       },
       {"開けませんでした。\r\n" + shortened.string()}},
      // The help window's scroller, given a line it cannot draw.
      {"an empty line in the scroller",
       [&] {
         TMarquee marquee;
         marquee.SetItems({"a", "", "b"});
         marquee.Activate();
       },
       {"Error LineNo := 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    c.act();
    std::vector<std::string> shown;
    for (const QString& text : messages) shown.push_back(text.toStdString());
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
