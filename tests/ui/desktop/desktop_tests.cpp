// The program as a desktop user meets it: Qt's own texts in Japanese, a save
// that leaves nothing behind but the saved file, and every control named
// for a screen reader. Runs under a home of its own, made fresh each time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/forms.h"
#include "app/qtstart.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/help/help.h"
#include "ui/help/marquee.h"
#include "ui/platform/desktop.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

// Empty until main stores the folder made by mkdtemp. It is returned by reference so that main can
// assign to it and the tests read the same object.
std::filesystem::path& Home() {
  static std::filesystem::path home;
  return home;
}
// False until main stores what InstallQtJapanese returned. Keeping the result here lets a test
// report a failed install by itself, instead of leaving only a list of mismatched texts.
bool& JapaneseInstalled() {
  static bool installed = false;
  return installed;
}

// Gives the texts in menu order with separators dropped. A shortcut shown in the menu is part of
// the text, after a tab, which is why the expected strings read like "コピー(&C)\tCtrl+C".
QStringList ActionTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

// Every file and folder below `root`, as paths relative to it.
std::set<std::string> Contents(const std::filesystem::path& root) {
  // A sorted set, so the order in which the file system lists entries cannot affect a comparison.
  // Folders go in as entries too, so even an empty folder left behind is noticed.
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    found.insert(std::filesystem::relative(entry.path(), root).string());
  return found;
}

// Each test starts with one finished search that has exactly one hit, so the results window has
// something to save or open.
class Desktop : public guitest::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // The word stands on the second line, which is where "Line2" in the saved text comes from.
    tree.Write("docs/memo.txt", "一行目\r\n検索 word です\r\n");
    Search(QStringLiteral("word"), tree.Root());
    Settle();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an
    // empty list.
    ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  }
  // Runs the results window's save; `answer` acts on the dialog as the user
  // would, once it is open.
  static void SaveWith(std::function<void(QFileDialog*)> answer) {
    bool answered = false;
    // Queued before the save starts, because SaveAllEntries does not return while its dialog is
    // open. The timer fires inside the dialog's own event loop, where the dialog is the active
    // modal widget. The captures are references to this call's locals, so the callback has to run
    // before SaveWith returns.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // This leaves only the lambda, not the test. `answered` then stays false, and the check
      // after the save fails as well.
      ASSERT_NE(dialog, nullptr);
      answered = true;
      answer(dialog);
    });
    frmKekka->SaveAllEntries();
    EXPECT_TRUE(answered);
  }
};

TEST_F(Desktop, QtsOwnMenusAndSaveDialogSpeakJapanese) {
  ASSERT_TRUE(JapaneseInstalled());
  struct Case {
    const char* what;
    // A function rather than a ready menu, so the browse window is created only when the loop
    // reaches its case.
    std::function<QMenu*()> open;
    QStringList texts;
  } const cases[] = {
      {"search text box",
       [] { return frmKensaku->cbMoji->lineEdit()->createStandardContextMenu(); },
       {QStringLiteral("元に戻す(&U)\tCtrl+Z"), QStringLiteral("やり直す(&R)\tCtrl+Y"),
        QStringLiteral("切り取り(&T)\tCtrl+X"), QStringLiteral("コピー(&C)\tCtrl+C"),
        QStringLiteral("貼り付け(&P)\tCtrl+V"), QStringLiteral("削除"),
        QStringLiteral("すべてを選択\tCtrl+A")}},
      {"browse view",
       [] { return frmKensaku->CreateBrowseWindow()->Memo1->createStandardContextMenu(); },
       {QStringLiteral("元に戻す(&U)\tCtrl+Z"), QStringLiteral("やり直す(&R)\tCtrl+Y"),
        QStringLiteral("切り取り(&T)\tCtrl+X"), QStringLiteral("コピー(&C)\tCtrl+C"),
        QStringLiteral("貼り付け(&P)\tCtrl+V"), QStringLiteral("削除"),
        QStringLiteral("すべてを選択\tCtrl+A")}},
  };
  for (const Case& c : cases) {
    // createStandardContextMenu hands the menu over to the caller, so it is deleted here at the
    // end of each round.
    std::unique_ptr<QMenu> menu(c.open());
    EXPECT_EQ(ActionTexts(menu.get()), c.texts) << c.what;
  }

  std::map<QString, QString> labels;
  QStringList buttons;
  SaveWith([&](QFileDialog* dialog) {
    // These are the object names Qt gives the labels in its own file dialog. A label that is not
    // found gets no entry in the map, so the comparison below shows which one is missing.
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name)))
        labels[QString::fromLatin1(name)] = label->text();
    for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
      buttons << button->text();
    // Ends the dialog so that SaveAllEntries can return. The texts have to be read before this.
    dialog->reject();
  });
  EXPECT_EQ(labels, (std::map<QString, QString>{
                        {QStringLiteral("lookInLabel"), QStringLiteral("アドレス:")},
                        {QStringLiteral("fileNameLabel"), QStringLiteral("ファイル名(&N):")},
                        {QStringLiteral("fileTypeLabel"), QStringLiteral("ファイルの種類:")},
                    }));
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("保存(&S)"), QStringLiteral("キャンセル")}));
}

TEST_F(Desktop, SavingWritesTheChosenFileAndNothingElse) {
  const std::filesystem::path target = Home() / "検索結果.txt";
  // The home is shared by the whole run, not made anew for each test, so this also fails if an
  // earlier test left something in it.
  ASSERT_EQ(Contents(Home()), std::set<std::string>{});
  SaveWith([&](QFileDialog* dialog) {
    // The full path picks both folder and name. The click on Save then takes the same route as a
    // user's.
    dialog->selectFile(QString::fromStdString(target.string()));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  });
  // The dialog is gone by now, and with it anything it meant to keep.
  QApplication::processEvents();
  // XDG_CONFIG_HOME is this same folder, so a settings file written as the dialog goes away would
  // appear here as a second name.
  EXPECT_EQ(Contents(Home()), std::set<std::string>{"検索結果.txt"});
  QFile saved(QString::fromStdString(target.string()));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // One line per hit: its number, the path, the line within the file and that line's text. The
  // CRLF of the source file ends up as a single \n.
  EXPECT_EQ(QString::fromUtf8(saved.readAll()),
            QStringLiteral("1: ") + tree.Root() +
                QStringLiteral("/docs/memo.txt: Line2: 検索 word です\n"));
  EXPECT_TRUE(messages.isEmpty());
}

// A file named in Shift-JIS, as unpacked from an archive made on Windows:
// ファイル.txt. Shown by its name, opened by its bytes.
TEST_F(Desktop, AShiftJisNameIsShownDecodedAndOpenedByItsBytes) {
  // \x43 is the letter C, written as an escape because a C right after \x83 would be read as a
  // further hex digit of it. The t and the @ are no hex digits and can stand as they are.
  const std::filesystem::path file = tree.Write("w/\x83t\x83@\x83\x43\x83\x8b.txt", "word\r\n");
  const QString folder = tree.Root() + QStringLiteral("/w");
  Search(QStringLiteral("word"), folder);
  Settle();
  // SetUp's search already listed one hit. A count of one, numbered "1: " again, shows that the
  // second search started the list afresh.
  ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  EXPECT_EQ(frmKekka->ListBox1->item(0)->text(),
            QStringLiteral("1: ") + folder + QStringLiteral("/ファイル.txt: Line1: word"));

  // The handler is called directly, with no mouse event to select a row, so the row is made
  // current first.
  frmKekka->ListBox1->setCurrentRow(0);
  frmKekka->ListBox1DblClick();
  const std::vector<TfrmBrowse*> windows = frmKensaku->BrowseWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows.front()->windowTitle(), folder + QStringLiteral("/ファイル.txt:word"));
  EXPECT_EQ(windows.front()->Memo1->toPlainText(), QStringLiteral("word\n"));

  QList<QByteArray> urls;
  // Catches the URLs instead of starting a desktop program, and reports success. The hook holds a
  // reference to `urls`, so it must be taken out again before this test ends, as is done right
  // after the two calls.
  mizutori::platform::SetDesktopHooks({{}, [&urls](const QUrl& url) {
                                         urls << url.toEncoded();
                                         return true;
                                       }});
  frmKekka->OpenEntryFile();
  frmKekka->OpenEntryFolder();
  mizutori::platform::SetDesktopHooks({});
  const QByteArray root = QFile::encodeName(tree.Root());
  // The file's URL must carry the bytes on disk, not the UTF-8 form of the decoded name: byte 83
  // followed by t becomes %83t, and 83 followed by @ becomes %83%40. The file comes first and the
  // folder second, as they were opened.
  EXPECT_EQ(urls, (QList<QByteArray>{"file://" + root + "/w/%83t%83%40%83C%83%8B.txt",
                                     "file://" + root + "/w"}));
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The controls a screen reader lets the user reach, below one window: not
// the parts inside a control (a combo box's edit, a list's rows).
struct Control {
  QAccessible::Role role;
  QString name;
  // Used in the failure message, since a control without a name could not be identified otherwise.
  QString object;
};

// Decides both what is collected and where the walk stops. Any role not listed is treated as a
// container and searched for controls below it, so a new kind of control must be added here to be
// checked at all.
bool IsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::ButtonMenu:
    case QAccessible::SpinBox:
      return true;
    default:
      return false;
  }
}

// What a screen reader calls a control. A combo box's own name is its value
// here (what it happens to hold), so it goes by the label it is the buddy
// of, and without one it has no name.
QString NameOf(QAccessibleInterface* control) {
  if (control->role() != QAccessible::ComboBox) return control->text(QAccessible::Name);
  // Each relation is a pair whose first part is the label's interface. If there are several
  // labels, the first one counts.
  const auto labels = control->relations(QAccessible::Label);
  return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
}

// Walks depth first and appends in child order, which fixes the order of the expected names. The
// starting node itself is not tested, only what lies below it.
void CollectControls(QAccessibleInterface* node, std::vector<Control>& out) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (!child) continue;
    if (IsControl(child->role())) {
      out.push_back({child->role(), NameOf(child),
                     child->object() ? child->object()->objectName() : QString()});
      // Not going below a control keeps a combo box's inner edit from being counted as a second
      // control.
      continue;
    }
    CollectControls(child, out);
  }
}

TEST_F(Desktop, EveryControlHasANameOfItsOwn) {
  TfrmBrowse* browse = frmKensaku->CreateBrowseWindow();
  frmHelp->show();
  browse->show();
  frmKekka->show();
  Settle();
  struct Case {
    const char* what;
    QWidget* window;
    QStringList names;  // in the order the tree holds them
  } const cases[] = {
      {"search window",
       frmKensaku,
       {QStringLiteral("検索文字列"), QStringLiteral("大文字と小文字を区別する"),
        QStringLiteral("検索するディレクトリ"), QStringLiteral("ドライブ"),
        QStringLiteral("上桁 1"), QStringLiteral("上桁 2"), QStringLiteral("上桁 3"),
        QStringLiteral("下桁 1"), QStringLiteral("下桁 2"), QStringLiteral("下桁 3"),
        QStringLiteral("検索"), QStringLiteral("ヘルプ"), QStringLiteral("閉じる"),
        QStringLiteral("中断")}},
      {"results window", frmKekka, {QStringLiteral("検索結果の一覧")}},
      {"browse window",
       browse,
       {QStringLiteral("コピー"), QStringLiteral("ペースト"), QStringLiteral("カスケード"),
        QStringLiteral("垂直タイル"), QStringLiteral("水平タイル"), QStringLiteral("検索画面表示"),
        QStringLiteral("該当箇所の前後の行")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Control> controls;
    CollectControls(QAccessible::queryAccessibleInterface(c.window), controls);
    QStringList names;
    // Made anew for each window: a name must be unique within its window but may recur in another.
    std::set<QString> seen;
    for (const Control& control : controls) {
      EXPECT_FALSE(control.name.isEmpty()) << "no name: " << control.object.toStdString();
      EXPECT_TRUE(seen.insert(control.name).second)
          << "named twice: " << control.name.toStdString();
      names << control.name;
    }
    // Compares the whole list, so a control that is added, removed or moved in the tree needs its
    // change in the table above.
    EXPECT_EQ(names, c.names);
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(frmHelp->Marquee1)->text(QAccessible::Name),
            QStringLiteral("本ソフトウェアの使い方"));
}

// Guards a fault: the plain-widget windows were panes ("filler") to a screen
// reader, which then announced no window coming up.
TEST_F(Desktop, EveryWindowIsAFrameOrADialog) {
  TfrmBrowse* browse = frmKensaku->CreateBrowseWindow();
  struct Case {
    const char* what;
    QWidget* window;
    QAccessible::Role role;
  } const cases[] = {
      {"search window", frmKensaku, QAccessible::Window},
      {"results window", frmKekka, QAccessible::Window},
      {"browse window", browse, QAccessible::Window},
      {"help window", frmHelp, QAccessible::Dialog},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.window)->role(), c.role) << c.what;
  // A plain widget that is no window keeps Qt's own role.
  QWidget pane(browse);
  // Shows that the window role is given to windows only and not to every plain widget.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&pane)->role(), QAccessible::Client);
  // The help text, whole, in the scroller.
  QAccessibleInterface* text = QAccessible::queryAccessibleInterface(frmHelp->Marquee1);
  const QString whole = text->text(QAccessible::Description);
  EXPECT_TRUE(whole.startsWith(QStringLiteral(
      "[本ソフトウェアの使い方]\n===========================\n指定されたディレクトリ下の\n")));
  EXPECT_TRUE(whole.endsWith(
      QStringLiteral("\nmizutori@example.org\nありがとうございました。\n☆☆☆☆☆☆☆☆☆☆☆☆☆☆☆")));
  // The beginning and end are compared word for word, the middle only by its number of line
  // breaks: 80 breaks make 81 lines. Adding a line to the help text changes this number.
  EXPECT_EQ(whole.count(u'\n'), 80);
}

// "xcb" is expected only when both displays are set and QT_QPA_PLATFORM is not. With wayland-0 and
// :0 the answer is "xcb"; adding QT_QPA_PLATFORM=wayland makes it empty.
TEST(QtStart, X11UnderXwaylandTheUsersOwnChoiceFirst) {
  struct Case {
    const char* what;
    std::map<std::string, QByteArray> env;
    QByteArray platform;
  } const cases[] = {
      {"X11 alone", {{"DISPLAY", ":0"}}, ""},
      {"Wayland alone", {{"WAYLAND_DISPLAY", "wayland-0"}}, ""},
      {"Wayland with Xwayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
      {"the user's choice",
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
       ""},
      {"empty values count as unset", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, ""},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) {
    // The variables come through a lookup function, so the cases do not depend on the environment
    // the tests run in. A missing name yields an empty array, the same as a variable set to
    // nothing.
    const QByteArray chosen = mizutori::app::ChosenPlatform([&c](const char* name) {
      const auto found = c.env.find(name);
      return found == c.env.end() ? QByteArray() : found->second;
    });
    EXPECT_EQ(chosen.toStdString(), c.platform.toStdString()) << c.what;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Lets the tests run without a display, while a platform set by the caller still wins.
  // QApplication reads this when it is constructed, so it must be set before that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::mkdir(MIZUTORI_TEST_RUNTIME_DIR, 0700);
  qputenv("XDG_RUNTIME_DIR", MIZUTORI_TEST_RUNTIME_DIR);
  // A home of this run's own, with its own configuration folder, made
  // before anything could read the real one.
  std::filesystem::create_directories(MIZUTORI_TEST_HOMES);
  std::string pattern = std::string(MIZUTORI_TEST_HOMES) + "/home-XXXXXX";
  // mkdtemp replaces the X's in place, so from here on `pattern` holds the real path. Without a
  // home of its own the run stops before any test.
  if (!::mkdtemp(pattern.data())) return 2;
  Home() = pattern;
  qputenv("HOME", QByteArray::fromStdString(pattern));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(pattern));
  QApplication application(argc, argv);
  // Done after QApplication exists and before any test builds a window, since widgets take their
  // texts when they are made.
  JapaneseInstalled() =
      mizutori::app::InstallQtJapanese(application, mizutori::app::QtTranslationsDirectory());
  ::testing::InitGoogleTest(&argc, argv);
  // The result is kept so that the home can be removed before returning it, whether the tests
  // passed or failed.
  const int code = RUN_ALL_TESTS();
  std::filesystem::remove_all(Home());
  return code;
}
