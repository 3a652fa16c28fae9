// UTF-8 lines in the results list and the browse windows, and the keys and
// the context menu that act on the results, driven by real key and mouse
// events.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/forms.h"
#include "core/search/searchrun.h"
#include "core/text/cp932.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/browse/buttonupdate.h"
#include "ui/platform/desktop.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::FormsTest;

std::string Sjis(std::string_view utf8) { return mizutori::Utf8ToCp932(utf8).value(); }

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Makes `window` the active one and waits until the window system agrees,
// so that keys reach its focused control.
void Activate(QWidget* window) {
  // Under a real window manager a window shown just before may still take
  // the activation after ours: ask until it stays.
  const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  for (int tries = 0; tries < 20; ++tries) {
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 500);
    if (!offscreen) QTest::qWait(30);
    Settle();
    if (window->isActiveWindow()) return;
  }
  ADD_FAILURE() << "window never became active";
}

QStringList ListLines() {
  QStringList lines;
  for (int i = 0; i < frmKekka->ListBox1->count(); ++i)
    lines << frmKekka->ListBox1->item(i)->text();
  return lines;
}

// Keys for the list, with the results window active and the list focused.
void ListKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  Activate(frmKekka);
  frmKekka->ListBox1->setFocus();
  QTest::keyClick(frmKekka->ListBox1, key, modifiers);
}

// Selects a line of the results list with a click, as the user does, in
// the active results window, so that keys go to the list.
void ClickRow(int row) {
  Activate(frmKekka);
  QListWidget* list = frmKekka->ListBox1;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(row)).center());
}

// The row of the results list whose entry is for `path`.
int RowOf(const std::filesystem::path& path) {
  const QString name = QString::fromStdString(path.string()) + QStringLiteral(":");
  for (int i = 0; i < frmKekka->ListBox1->count(); ++i)
    if (frmKekka->ListBox1->item(i)->text().contains(name)) return i;
  return -1;
}

TfrmBrowse* NewestBrowseWindow() {
  const std::vector<TfrmBrowse*> windows = frmKensaku->BrowseWindows();
  return windows.empty() ? nullptr : windows.back();
}

// Runs `pick` on the context menu once it is open (the menu runs its own
// event loop until then).
void WhenMenuOpens(std::function<void(QMenu*)> pick, int triesLeft = 200) {
  QTimer::singleShot(5, [pick, triesLeft] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu && menu->isVisible()) {
      pick(menu);
    } else if (triesLeft > 0) {
      WhenMenuOpens(pick, triesLeft - 1);
    } else {
      ADD_FAILURE() << "no context menu opened";
    }
  });
}

QAction* MenuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text().section(u'\t', 0, 0) == text) return action;
  return nullptr;
}

// Clicks a menu item with the mouse.
void ClickMenuItem(QMenu* menu, const QString& text) {
  QAction* action = MenuAction(menu, text);
  if (!action) {
    menu->close();
    FAIL() << "no menu item " << text.toStdString() << " in " << menu->objectName().toStdString()
           << " " << menu->actions().size();
  }
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// The path piece is in the file system's encoding (UTF-8 here), the line
// piece in its own.
TEST(EntryText, ThePathAndTheLineEachInTheirEncoding) {
  const std::string longPath = "/" + std::string(205, 'p') + ".txt";
  struct Case {
    const char* what;
    std::string path;
    std::string line;
    QString shown;
  } cases[] = {
      {"UTF-8 line", "/d/a.txt", "日本語 text", QStringLiteral("7: /d/a.txt: Line9: 日本語 text")},
      {"Shift-JIS line", "/d/a.txt", Sjis("日本語") + " text",
       QStringLiteral("7: /d/a.txt: Line9: 日本語 text")},
      {"UTF-8 path, Shift-JIS line", "/日本/a.txt", Sjis("日本"),
       QStringLiteral("7: /日本/a.txt: Line9: 日本")},
      {"Shift-JIS line that mentions the UTF-8 path's name", "/日本/a.txt", Sjis("日本") + "/日本",
       QString()},
      // The entry is cut after 255 bytes, here inside the last 本.
      {"cut inside a UTF-8 character", longPath, std::string(10, 'x') + "日本日本日本日本",
       QStringLiteral("7: /") + QString(205, u'p') + QStringLiteral(".txt: Line9: ") +
           QString(10, u'x') + QStringLiteral("日本日本日本日本").left(7) + QChar(0xFFFD)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mizutori::HitRecord hit = mizutori::MakeHitEntry(7, c.path, 9, c.line);
    const QString text = TfrmKekka::EntryText(hit);
    if (c.shown.isNull()) {
      // Both encodings on one line: code page 932, its UTF-8 bytes garbled;
      // the path is shown right all the same.
      EXPECT_TRUE(text.startsWith(QStringLiteral("7: /日本/a.txt: Line9: 日本")));
      EXPECT_FALSE(text.endsWith(QStringLiteral("/日本")));
    } else {
      EXPECT_EQ(text, c.shown);
    }
  }
}

// A file in UTF-8 and one in Shift-JIS, each with a hit after Japanese text.
class Utf8Windows : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    utf8File = tree.Write("u/utf8.txt", "前の行\r\n日本語のテキスト text です\r\n");
    sjisFile = tree.Write("s/sjis.txt",
                          "\r\n" + Sjis("日本語のテキスト") + " text " + Sjis("です") + "\r\n");
    Search(QStringLiteral("text"), tree.Root());
    Settle();
    ASSERT_EQ(frmKekka->ListBox1->count(), 2);
  }
  std::filesystem::path utf8File;
  std::filesystem::path sjisFile;
};

TEST_F(Utf8Windows, BothEncodingsShowAsTheirText) {
  const QString line = QStringLiteral(": Line2: 日本語のテキスト text です");
  QStringList lines = ListLines();
  lines.sort();
  QStringList expected{QString::fromStdString(sjisFile.string()) + line,
                       QString::fromStdString(utf8File.string()) + line};
  expected.sort();
  for (QString& entry : lines) entry = entry.section(QStringLiteral(": "), 1);  // the number goes
  EXPECT_EQ(lines, expected);
}

TEST_F(Utf8Windows, BrowseWindowSelectsTheHitAfterMultibyteCharacters) {
  struct Case {
    const char* what;
    QString boxText;  // the search box's text at the moment of opening
    QString selected;
  } cases[] = {
      {"ASCII", QStringLiteral("text"), QStringLiteral("text")},
      {"Japanese", QStringLiteral("テキスト"), QStringLiteral("テキスト")},
      {"Japanese and ASCII, case ignored", QStringLiteral("キスト TEXT で"),
       QStringLiteral("キスト text で")},
  };
  for (const Case& c : cases) {
    for (const auto& file : {utf8File, sjisFile}) {
      SCOPED_TRACE(std::string(c.what) + " in " + file.filename().string());
      frmKensaku->cbMoji->setEditText(c.boxText);
      ClickRow(RowOf(file));
      ListKey(Qt::Key_Return);
      TfrmBrowse* window = NewestBrowseWindow();
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(window->isVisible());
      const QTextCursor cursor = window->Memo1->textCursor();
      EXPECT_EQ(cursor.selectedText(), c.selected);
      EXPECT_EQ(cursor.block().text(), QStringLiteral("日本語のテキスト text です"));
      window->close();
    }
  }
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Utf8Windows, EnterOpensTheCurrentEntryAsADoubleClickDoesTheSelectedOne) {
  ClickRow(0);
  ListKey(Qt::Key_Enter);  // the keypad's Enter
  ASSERT_EQ(frmKensaku->BrowseWindows().size(), 1u);
  EXPECT_TRUE(NewestBrowseWindow()->isVisible());

  // The entry the keyboard is on opens even when it is not selected.
  frmKekka->ListBox1->setCurrentRow(1, QItemSelectionModel::NoUpdate);
  frmKekka->ListBox1->clearSelection();
  ListKey(Qt::Key_Return);
  EXPECT_TRUE(messages.isEmpty());
  ASSERT_EQ(frmKensaku->BrowseWindows().size(), 2u);
  EXPECT_TRUE(NewestBrowseWindow()->isVisible());
  EXPECT_TRUE(frmKekka->ListBox1->item(1)->isSelected());
}

TEST_F(Utf8Windows, CtrlWClosesABrowseWindow) {
  ClickRow(0);
  ListKey(Qt::Key_Return);
  QPointer<TfrmBrowse> window = NewestBrowseWindow();
  ASSERT_TRUE(window && window->isVisible());
  Activate(window);
  QTest::keyClick(window->Memo1, Qt::Key_W, Qt::ControlModifier);
  ASSERT_FALSE(window.isNull()) << "not destroyed inside its own key handler";
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(frmKensaku->BrowseWindows().empty());
  Settle();
  EXPECT_TRUE(window.isNull());
}

TEST_F(Utf8Windows, CopyKeysPutEntriesOnTheClipboard) {
  mizutori::platform::SetClipboardText(QStringLiteral("before"));
  frmKekka->ListBox1->clearSelection();
  ListKey(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(mizutori::platform::ClipboardText(), QStringLiteral("before"));  // nothing selected

  ClickRow(1);
  ListKey(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(mizutori::platform::ClipboardText(), frmKekka->ListBox1->item(1)->text());

  ListKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(mizutori::platform::ClipboardText(), ListLines().join(u'\n') + u'\n');
  EXPECT_TRUE(messages.isEmpty());
}

// A paragraph separator would split the line in the view and move every
// offset after it: it is shown as a symbol.
TEST_F(FormsTest, SeparatorsInAUtf8LineKeepItOneLine) {
  tree.Write("p.txt", "前\r\n段落\u2029区切り\u2028 text\r\n次\r\n");
  Search(QStringLiteral("text"), tree.Root());
  Settle();
  ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  EXPECT_TRUE(frmKekka->ListBox1->item(0)->text().endsWith(QStringLiteral("段落␤区切り␤ text")));
  ClickRow(0);
  ListKey(Qt::Key_Return);
  TfrmBrowse* window = NewestBrowseWindow();
  ASSERT_TRUE(window && window->isVisible());
  const QTextDocument* view = window->Memo1->document();
  EXPECT_EQ(view->blockCount(), 4);  // three lines and the empty one after the last line end
  EXPECT_EQ(view->findBlockByNumber(1).text(), QStringLiteral("段落␤区切り␤ text"));
  EXPECT_EQ(window->Memo1->textCursor().selectedText(), QStringLiteral("text"));
}

// What is copied and saved of entries whose lines or names hold control
// characters: the line's own text with its TABs, the other controls as the
// row shows them.
TEST_F(FormsTest, CopiesAndSavesTabsAsTabsAndOtherControlsAsTheRowShowsThem) {
  // A TAB was copied and saved as its picture U+2409.
  tree.Write("lines.txt", std::string("tab\there MARK\n"
                                      "a\tb\tcc\tddd\tMARK\n"
                                      "\tMARK first\n"
                                      "esc\x1B[31m bel\a nul") +
                              '\0' + " del\x7F MARK\n" + Sjis("日本") + "\tMARK\n");
  tree.Write("new\nline.txt", "MARK\n");
  tree.Write("n\x1B\r\t\a.txt", "MARK\n");
  const QString savedPath = QString::fromStdString((tree.root() / "saved.txt").string());
  mizutori::platform::SetDesktopHooks(
      {[savedPath](const QString&, const QString&) { return savedPath; },
       [](const QUrl&) { return true; }});
  Search(QStringLiteral("MARK"), tree.Root());
  Settle();
  struct Case {
    QString row;     // after "N: " and the tree's path
    QString copied;  // likewise
  } const cases[] = {
      {QStringLiteral("/lines.txt: Line1: tab     here MARK"),
       QStringLiteral("/lines.txt: Line1: tab\there MARK")},
      {QStringLiteral("/lines.txt: Line2: a       b       cc      ddd     MARK"),
       QStringLiteral("/lines.txt: Line2: a\tb\tcc\tddd\tMARK")},
      {QStringLiteral("/lines.txt: Line3:         MARK first"),
       QStringLiteral("/lines.txt: Line3: \tMARK first")},
      {QStringLiteral("/lines.txt: Line4: esc␛[31m bel␇ nul␀ del␡ MARK"),
       QStringLiteral("/lines.txt: Line4: esc␛[31m bel␇ nul␀ del␡ MARK")},
      {QStringLiteral("/lines.txt: Line5: 日本    MARK"),
       QStringLiteral("/lines.txt: Line5: 日本\tMARK")},
      {QStringLiteral("/new␊line.txt: Line1: MARK"), QStringLiteral("/new␊line.txt: Line1: MARK")},
      {QStringLiteral("/n␛␍␉␇.txt: Line1: MARK"), QStringLiteral("/n␛␍\t␇.txt: Line1: MARK")},
  };
  QListWidget* list = frmKekka->ListBox1;
  ASSERT_EQ(list->count(), 7);
  // The walk's order decides the rows': all of them, in the list's order.
  QStringList copiedInOrder(list->count());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.toStdString());
    int row = 0;
    const auto rowText = [&](int r) {
      return QString::number(r + 1) + QStringLiteral(": ") + tree.Root();
    };
    while (row < list->count() && list->item(row)->text() != rowText(row) + c.row) ++row;
    ASSERT_LT(row, list->count());
    ClickRow(row);
    ListKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(mizutori::platform::ClipboardText(), rowText(row) + c.copied);
    copiedInOrder[row] = rowText(row) + c.copied + u'\n';
  }
  const QString all = copiedInOrder.join(QString());
  ListKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(mizutori::platform::ClipboardText(), all);
  frmKekka->SaveAllEntries();
  QFile saved(savedPath);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), all.toUtf8());
  mizutori::platform::SetDesktopHooks({});
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// The context menu, opened by the right mouse button or the menu key.
class ResultsMenu : public Utf8Windows {
 protected:
  void SetUp() override {
    Utf8Windows::SetUp();
    mizutori::platform::SetDesktopHooks({
        [this](const QString& caption, const QString&) {
          captions << caption;
          return saveAs;
        },
        [this](const QUrl& url) {
          opened << url.toLocalFile();
          return openSucceeds;
        },
    });
  }
  void TearDown() override {
    mizutori::platform::SetDesktopHooks({});
    Utf8Windows::TearDown();
  }
  // Right-clicks a row, which selects it, and clicks `item` in the menu.
  // The click goes to the window as the window system delivers it, which
  // makes the context menu event of it.
  void RightClickAndChoose(int row, const QString& item) {
    Activate(frmKekka);
    QListWidget* list = frmKekka->ListBox1;
    // Near the line's start: the list is wider than the window.
    const QRect line = list->visualItemRect(list->item(row));
    const QPoint at =
        list->viewport()->mapTo(frmKekka, QPoint(line.left() + 10, line.center().y()));
    WhenMenuOpens([item](QMenu* menu) { ClickMenuItem(menu, item); });
    QTest::mouseClick(frmKekka->windowHandle(), Qt::RightButton, {}, at);
    Settle();
  }
  // The menu key: the window system turns it into a context menu event for
  // the focused control, at its cursor rectangle.
  static void MenuKey(std::function<void(QMenu*)> pick) {
    QListWidget* list = frmKekka->ListBox1;
    Activate(frmKekka);
    list->setFocus();
    const QPoint at = list->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    WhenMenuOpens(std::move(pick));
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, list->mapToGlobal(at));
    QApplication::sendEvent(list, &event);
    Settle();
  }

  QString saveAs;  // the dialog's answer; empty: cancelled
  bool openSucceeds = true;
  QStringList captions;
  QStringList opened;
};

TEST_F(ResultsMenu, ItemsInTheirOrderEnabledByWhatIsSelected) {
  struct Seen {
    QStringList texts;
    std::vector<bool> enabled;
  };
  const auto look = [](Seen& seen) {
    return [&seen](QMenu* menu) {
      for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        seen.texts << action->text();
        seen.enabled.push_back(action->isEnabled());
      }
      menu->close();
    };
  };
  Seen withSelection;
  ClickRow(0);
  MenuKey(look(withSelection));
  EXPECT_EQ(
      withSelection.texts,
      (QStringList{QStringLiteral("コピー\tCtrl+C"), QStringLiteral("すべてコピー\tCtrl+Shift+C"),
                   QStringLiteral("すべてをファイルに保存..."), QStringLiteral("ファイルを開く"),
                   QStringLiteral("フォルダーを開く")}));
  EXPECT_EQ(withSelection.enabled, std::vector<bool>(5, true));

  Seen without;
  frmKekka->ListBox1->clearSelection();
  MenuKey(look(without));
  EXPECT_EQ(without.enabled, (std::vector<bool>{false, true, true, false, false}));
}

TEST_F(ResultsMenu, CopiesTheEntryUnderTheMouseOrAll) {
  RightClickAndChoose(1, QStringLiteral("コピー"));
  EXPECT_EQ(mizutori::platform::ClipboardText(), frmKekka->ListBox1->item(1)->text());
  RightClickAndChoose(0, QStringLiteral("すべてコピー"));
  EXPECT_EQ(mizutori::platform::ClipboardText(), ListLines().join(u'\n') + u'\n');
}

TEST_F(ResultsMenu, SavesAllEntriesAsUtf8ToTheFileChosen) {
  const std::filesystem::path target = tree.root() / "saved.txt";
  saveAs = QString::fromStdString(target.string());
  RightClickAndChoose(0, QStringLiteral("すべてをファイルに保存..."));
  EXPECT_EQ(captions, QStringList{QStringLiteral("検索結果の保存")});
  QFile file(saveAs);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), (ListLines().join(u'\n') + u'\n').toUtf8());
  file.close();
  EXPECT_TRUE(messages.isEmpty());

  // Over an earlier file: replaced whole, its permissions kept, and nothing
  // left beside it.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << "older results\n";
  std::filesystem::permissions(target, std::filesystem::perms(0640));
  RightClickAndChoose(0, QStringLiteral("すべてをファイルに保存..."));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), (ListLines().join(u'\n') + u'\n').toUtf8());
  file.close();
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(tree.root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"s", "saved.txt", "u"}));
  EXPECT_TRUE(messages.isEmpty());

  // Cancelled: nothing is written.
  std::filesystem::remove(target);
  saveAs.clear();
  RightClickAndChoose(0, QStringLiteral("すべてをファイルに保存..."));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(messages.isEmpty());

  // A file that cannot be written says so.
  saveAs = QString::fromStdString((tree.root() / "no such dir" / "saved.txt").string());
  RightClickAndChoose(0, QStringLiteral("すべてをファイルに保存..."));
  EXPECT_EQ(messages, QStringList{QStringLiteral("File Write Error.\r\nFile Name = ") + saveAs +
                                  QStringLiteral("\r\nこのファイルは作成されていません。")});
}

TEST_F(ResultsMenu, OpensTheEntrysFileOrFolderWithTheDesktop) {
  const int row = RowOf(utf8File);
  RightClickAndChoose(row, QStringLiteral("ファイルを開く"));
  RightClickAndChoose(row, QStringLiteral("フォルダーを開く"));
  EXPECT_EQ(opened, (QStringList{QString::fromStdString(utf8File.string()),
                                 QString::fromStdString(utf8File.parent_path().string())}));
  EXPECT_TRUE(messages.isEmpty());

  openSucceeds = false;
  RightClickAndChoose(row, QStringLiteral("ファイルを開く"));
  EXPECT_EQ(messages, QStringList{QStringLiteral("開けませんでした。\r\n") +
                                  QString::fromStdString(utf8File.string())});
}

// The search box's text reaches the run in both its forms; only an empty
// one is refused.
TEST_F(FormsTest, SearchBoxTextGivesTheRunBothForms) {
  const QString empty = QString::fromStdString(tree.MakeDir("empty").string());
  struct Case {
    QString typed;
    std::string cp932;
    std::string utf8;
  } cases[] = {
      {QStringLiteral("needle"), "needle", ""},
      {QStringLiteral("日本語"), Sjis("日本語"), "日本語"},
      {QStringLiteral("Grüße"), "", "Grüße"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    messages.clear();
    Search(c.typed, empty);
    EXPECT_EQ(messages, QStringList{QStringLiteral("該当なし")});
    EXPECT_EQ(frmKensaku->Session.SearchText, c.cp932);
    EXPECT_EQ(frmKensaku->Session.SearchTextUtf8, c.utf8);
  }
  EXPECT_EQ(frmKensaku->cbMoji->count(), 3);
}

// A text that code page 932 cannot hold is looked for as UTF-8, without a
// message; a Japanese one finds both encodings.
TEST_F(FormsTest, TextsBeyondCodePage932AreSearchedAsUtf8) {
  const auto utf8 = tree.Write("u.txt", "日本\r\nGrüße 😀 needle\r\n");
  const auto sjis = tree.Write("s.txt",
                               "Gr\xFC\xDF"
                               "e needle\r\n" +
                                   Sjis("日本") + "\r\n");
  struct Case {
    QString typed;
    QStringList entries;  // without their numbers, in any order
  } cases[] = {
      {QStringLiteral("Grüße 😀"),
       {QString::fromStdString(utf8.string()) + QStringLiteral(": Line2: Grüße 😀 needle")}},
      {QStringLiteral("日本"),
       {QString::fromStdString(sjis.string()) + QStringLiteral(": Line2: 日本"),
        QString::fromStdString(utf8.string()) + QStringLiteral(": Line1: 日本")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Search(c.typed, tree.Root());
    Settle();
    EXPECT_TRUE(messages.isEmpty());
    QStringList lines = ListLines();
    for (QString& entry : lines) entry = entry.section(QStringLiteral(": "), 1);
    lines.sort();
    EXPECT_EQ(lines, c.entries);
    EXPECT_EQ(frmKekka->windowTitle(), QStringLiteral("検索結果:") + c.typed);
    frmKekka->close();
  }
}

// Escape in the search window while a search runs does what 中断 does.
TEST_F(FormsTest, EscapeCancelsARunningSearch) {
  tree.Write("a.txt", "needle\r\n");
  Activate(frmKensaku);
  frmKensaku->cbMoji->setFocus();
  int escapes = 0;
  // Pressed in the search box once the run is under way: the walk stops
  // before the file, so nothing is found.
  QTimer::singleShot(0, frmKensaku, [&] {
    ASSERT_TRUE(frmKensaku->BitBtnKensaku->isHidden());
    ASSERT_TRUE(frmKensaku->BitBtnCancel->isVisible());
    QTest::keyClick(frmKensaku->cbMoji, Qt::Key_Escape);
    ++escapes;
  });
  Search(QStringLiteral("needle"), tree.Root());
  EXPECT_EQ(escapes, 1);
  EXPECT_TRUE(frmKensaku->Session.Cancelled);
  EXPECT_EQ(frmKensaku->Session.HitCount, 0);
  EXPECT_EQ(messages, QStringList{QStringLiteral("該当なし")});

  // Idle, Escape presses no button.
  frmKensaku->Session.Cancelled = false;
  QTest::keyClick(frmKensaku->cbMoji, Qt::Key_Escape);
  EXPECT_FALSE(frmKensaku->Session.Cancelled);
  EXPECT_TRUE(frmKensaku->isVisible());
  EXPECT_TRUE(frmKensaku->BitBtnKensaku->isVisible());
}

}  // namespace
