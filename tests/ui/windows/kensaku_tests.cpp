// The search window's layout and its small handlers.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/help/help.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::FormsTest;

// The colours FilterColourCue expects: purple where a filter text is set, black where there is
// none.
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kBlack(0, 0, 0);

// Looks each control up by object name and checks it against its row. Geometry is relative to the
// parent widget, so giving a control another parent changes its row even if it stays put on the
// screen.
TEST_F(FormsTest, ControlsStandWhereTheDesignPutsThem) {
  struct Case {
    const char* name;
    QRect geometry;
    bool bold;
    bool italic;
    QString text;
  };
  const Case cases[] = {
      {"Label1", {19, 17, 86, 20}, true, false, QStringLiteral("検索文字列")},
      {"Bevel1", {112, 8, 294, 34}, false, false, {}},
      {"cbMoji", {116, 12, 286, 26}, false, false, {}},
      {"CheckBox1", {166, 44, 240, 21}, false, true, QStringLiteral("大文字と小文字を区別する")},
      {"Bevel2", {19, 91, 226, 150}, false, false, {}},
      {"DirectoryListBox1", {24, 96, 217, 141}, false, false, {}},
      {"Bevel3", {252, 91, 153, 31}, false, false, {}},
      {"DriveComboBox1", {256, 96, 145, 24}, false, false, {}},
      // Empty at creation; activating the window put the prompt there.
      {"Panel1", {0, 349, 424, 29}, false, false, QStringLiteral("検索条件を指定してください。")},
      {"GroupBox1", {19, 244, 389, 97}, true, false, QStringLiteral("ファイル名限定")},
      {"lblKami", {12, 28, 35, 20}, true, false, QStringLiteral("上桁")},
      {"lblShimo", {12, 64, 35, 20}, true, false, QStringLiteral("下桁")},
      {"edtKami1", {55, 24, 101, 26}, true, false, {}},
      {"edtKami2", {168, 24, 101, 26}, true, false, {}},
      {"edtKami3", {280, 24, 99, 26}, true, false, {}},
      {"edtShimo1", {55, 60, 101, 26}, true, false, {}},
      {"edtShimo2", {168, 60, 101, 26}, true, false, {}},
      {"edtShimo3", {280, 60, 99, 26}, true, false, {}},
      {"BitBtnKensaku", {288, 152, 83, 33}, true, false, QStringLiteral("検索")},
      {"BitBtnHelp", {248, 203, 83, 37}, true, false, QStringLiteral("ヘルプ")},
      {"BitBtnEnd", {332, 203, 83, 37}, true, false, QStringLiteral("閉じる")},
      {"BitBtnCancel", {163, 180, 78, 33}, true, false, QStringLiteral("中断")},
  };
  EXPECT_EQ(frmKensaku->windowTitle(), QStringLiteral("Mizutori"));
  // The client size, without the frame. CreationCentresOnScreen reckons with the outer size, 428 x
  // 382, four pixels more each way.
  EXPECT_EQ(frmKensaku->size(), QSize(424, 378));
  EXPECT_FALSE(frmKensaku->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(frmKensaku->windowFlags() & Qt::WindowMinimizeButtonHint);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The search goes through all descendants, so controls nested in a group box are found as
    // well. Renaming an object breaks its row here and in the tab order test.
    auto* widget = frmKensaku->findChild<QWidget*>(QLatin1String(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
    // pixelSize() gives -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(widget->font().pixelSize(), 13);
    EXPECT_EQ(widget->font().bold(), c.bold);
    EXPECT_EQ(widget->font().italic(), c.italic);
    // The text is compared only for the kinds of widget cast to here. For a row of another kind,
    // the empty text in the table is just a filler.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), c.text);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(button->text(), c.text);
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      EXPECT_EQ(group->title(), c.text);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_TRUE(edit->text().isEmpty());
    }
  }
  EXPECT_TRUE(frmKensaku->cbMoji->isEditable());
  EXPECT_EQ(frmKensaku->cbMoji->count(), 0);
  EXPECT_FALSE(frmKensaku->CheckBox1->isChecked());
  EXPECT_FALSE(frmKensaku->BitBtnCancel->isVisible());
  // Enter and Escape press no button.
  for (QPushButton* button : frmKensaku->findChildren<QPushButton*>()) {
    // Both flags matter: in a dialog, Qt lets an auto-default button answer Enter once it has the
    // focus, even if it was not made the default.
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
  EXPECT_TRUE(frmKensaku->Timer1->isActive());
  EXPECT_EQ(frmKensaku->Timer1->interval(), 100);
}

// Follows the focus chain once round from the search box and keeps the names the table knows, in
// the order met.
TEST_F(FormsTest, TabOrderRunsByTheDesign) {
  const QStringList expected = {QStringLiteral("cbMoji"),
                                QStringLiteral("CheckBox1"),
                                QStringLiteral("DirectoryListBox1"),
                                QStringLiteral("DriveComboBox1"),
                                QStringLiteral("edtKami1"),
                                QStringLiteral("edtKami2"),
                                QStringLiteral("edtKami3"),
                                QStringLiteral("edtShimo1"),
                                QStringLiteral("edtShimo2"),
                                QStringLiteral("edtShimo3"),
                                QStringLiteral("BitBtnKensaku"),
                                QStringLiteral("BitBtnHelp"),
                                QStringLiteral("BitBtnEnd"),
                                QStringLiteral("BitBtnCancel")};
  QStringList order;
  QWidget* widget = frmKensaku->cbMoji;
  do {
    // The chain also holds widgets outside the table, which are passed over. A name already met is
    // not added twice.
    if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
      order << widget->objectName();
    // The chain is a ring that includes hidden widgets, so the walk ends back at its start and
    // passes BitBtnCancel although it is not visible.
    widget = widget->nextInFocusChain();
  } while (widget != frmKensaku->cbMoji);
  EXPECT_EQ(order, expected);
}

TEST_F(FormsTest, OnlyStatusLineFollowsResize) {
  struct Case {
    QSize client;
    QRect panel;
  };
  // The panel keeps its height of 29 and sits at the bottom edge: 500 - 29 = 471, 200 - 29 = 171,
  // 378 - 29 = 349. The last row returns to the design size, so earlier resizes must leave nothing
  // behind.
  const Case cases[] = {
      {{600, 500}, {0, 471, 600, 29}},
      {{300, 200}, {0, 171, 300, 29}},
      {{424, 378}, {0, 349, 424, 29}},
  };
  for (const Case& c : cases) {
    frmKensaku->resize(c.client);
    // Events are not processed in between: the panel must be in place by the time resize()
    // returns.
    EXPECT_EQ(frmKensaku->Panel1->geometry(), c.panel);
    // One button checked for staying put. In the 300 x 200 case its left edge, 332, lies outside
    // the window, and it still must not move.
    EXPECT_EQ(frmKensaku->BitBtnEnd->geometry(), QRect(332, 203, 83, 37));
  }
}

TEST_F(FormsTest, CreationCentresOnScreen) {
  // The position expected below holds for this screen size only, so on another screen the test
  // stops here and says why.
  ASSERT_EQ(mizutori::platform::ScreenSize(), QSize(1024, 768))
      << "needs the 1024 x 768 test screen";
  // Outer 428 x 382: (1024 - 428) / 2, (768 - 382) / 2.
  EXPECT_EQ(mizutori::platform::OuterGeometry(frmKensaku).topLeft(), QPoint(298, 193));
}

TEST_F(FormsTest, FilterColourCue) {
  // Applied in order to the same window: each row's expected colours follow
  // from the texts of all six edits after the change.
  struct Case {
    const char* edit;
    QString text;
    QColor group, kami, shimo;
  };
  // A label turns black only when all three edits of its row are empty. After the fifth row
  // edtShimo3 is empty but edtShimo1 still holds "y", so lblShimo stays purple. Moving or removing
  // a row changes what the later ones must expect.
  const Case cases[] = {
      {"edtKami2", QStringLiteral(" "), kPurple, kPurple, kBlack},  // a blank counts
      {"edtShimo3", QStringLiteral("x"), kPurple, kPurple, kPurple},
      {"edtKami2", QString(), kPurple, kBlack, kPurple},  // last box of its row emptied
      {"edtShimo1", QStringLiteral("y"), kPurple, kBlack, kPurple},
      {"edtShimo3", QString(), kPurple, kBlack, kPurple},
      {"edtShimo1", QString(), kBlack, kBlack, kBlack},  // all six empty
      {"edtKami3", QStringLiteral("z"), kPurple, kPurple, kBlack},
      {"edtKami3", QString(), kBlack, kBlack, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " := '" + c.text.toStdString() + "'");
    // setText() emits textChanged() but not textEdited(), so the colours have to follow changes
    // made by the program as well as typing.
    frmKensaku->findChild<QLineEdit*>(QLatin1String(c.edit))->setText(c.text);
    EXPECT_EQ(frmKensaku->GroupBox1->palette().color(QPalette::WindowText), c.group);
    // The edits take the group's colour, not that of their own row: after the first change
    // edtShimo3 is purple while lblShimo is black.
    EXPECT_EQ(frmKensaku->edtKami1->palette().color(QPalette::Text), c.group);
    EXPECT_EQ(frmKensaku->edtShimo3->palette().color(QPalette::Text), c.group);
    EXPECT_EQ(frmKensaku->lblKami->palette().color(QPalette::WindowText), c.kami);
    EXPECT_EQ(frmKensaku->lblShimo->palette().color(QPalette::WindowText), c.shimo);
    // Recolouring must leave the bold font as it was.
    EXPECT_TRUE(frmKensaku->edtKami1->font().bold());
  }
}

// The texts from top to bottom, so that a whole list can be compared at once and a failure shows
// all of it.
QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

TEST_F(FormsTest, DirectoryListShowsChainThenSortedSubdirectories) {
  // Made out of alphabetical order, along with a plain file that must not appear in the list.
  tree.MakeDir("beta");
  tree.MakeDir("Alpha/inner");
  tree.MakeDir("gamma");
  tree.Write("file.txt", "");
  TDirectoryListBox* list = frmKensaku->DirectoryListBox1;
  list->SetDirectory(tree.Root());
  QStringList expected = {QStringLiteral("/")};
  // Skipping empty parts drops the one before the leading slash, since "/" already has its own
  // row.
  expected << tree.Root().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The number of rows from "/" down to the open directory. For a root of /tmp/x it is 3: x stands
  // in row 2, chain - 1, and the first subdirectory in row 3, chain.
  const int chain = int(expected.size());
  expected << QStringLiteral("Alpha") << QStringLiteral("beta") << QStringLiteral("gamma");
  EXPECT_EQ(Items(list), expected);
  EXPECT_EQ(frmKensaku->Label2->text(), tree.Root());

  // Enter on a subdirectory opens it.
  list->setCurrentRow(chain);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(list->Directory(), tree.Root() + QStringLiteral("/Alpha"));
  EXPECT_EQ(frmKensaku->Label2->text(), list->Directory());
  // The label is as wide as its text needs and keeps its top left corner, whatever the length of
  // the path.
  EXPECT_EQ(frmKensaku->Label2->width(), frmKensaku->Label2->sizeHint().width());
  EXPECT_EQ(frmKensaku->Label2->geometry().topLeft(), QPoint(19, 68));
  // Alpha has joined the chain, so the subdirectories now begin one row further down.
  EXPECT_EQ(Items(list).mid(chain + 1), QStringList{QStringLiteral("inner")});

  // A double-click on a directory of the chain goes back up.
  list->scrollToItem(list->item(chain - 1));
  // Taken after the scrolling, because the rectangle depends on the scroll position and the clicks
  // must land inside the viewport. The row is that of the tree's root, one level above Alpha.
  const QRect rootRow = list->visualItemRect(list->item(chain - 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rootRow.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rootRow.center());
  EXPECT_EQ(list->Directory(), tree.Root());

  // A directory that cannot be listed shows no subdirectories and no error.
  list->SetDirectory(tree.Root() + QStringLiteral("/gone"));
  // The missing directory still gets its row at the end of the chain, which makes chain + 1, and
  // nothing follows it.
  EXPECT_EQ(Items(list).size(), chain + 1);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FormsTest, ChoosingTheDriveShownChangesNothing) {
  tree.MakeDir("sub");
  frmKensaku->DirectoryListBox1->SetDirectory(tree.Root() + QStringLiteral("/sub"));
  // A marker: a change of directory would write the path over it, even a change that ended in the
  // same place.
  frmKensaku->Label2->setText(QStringLiteral("untouched"));
  TDriveComboBox* drives = frmKensaku->DriveComboBox1;
  // findData() gives -1 when the drive is not in the box, which the next check rules out before
  // the index is used.
  const int shown = drives->findData(frmKensaku->DirectoryListBox1->Drive());
  ASSERT_GE(shown, 0);
  drives->setCurrentIndex(shown);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
  // test emits it. The list must stay in /sub and not jump to the top of the drive.
  emit drives->activated(shown);
  EXPECT_EQ(frmKensaku->DirectoryListBox1->Directory(), tree.Root() + QStringLiteral("/sub"));
  EXPECT_EQ(frmKensaku->Label2->text(), QStringLiteral("untouched"));
}

TEST_F(FormsTest, HelpWindowIsCentredOverSearchWindowAndModal) {
  // The help window keeps its size, outer 262 x 203; a search window smaller
  // than that is the placement tests' case.
  struct Case {
    QRect search;
    QPoint shownAt;
  };
  // The halves are rounded down: 175 / 2 gives 87, so 80 + 87 = 167, and 217 / 2 gives 108, so 200
  // + 108 = 308.
  const Case cases[] = {
      // 100 + (424 - 262) / 2, 80 + (378 - 203) / 2
      {{100, 80, 424, 378}, {181, 167}},
      // 300 + (600 - 262) / 2, 200 + (420 - 203) / 2
      {{300, 200, 600, 420}, {469, 308}},
  };
  for (const Case& c : cases) {
    mizutori::platform::SetOuterGeometry(frmKensaku, c.search.left(), c.search.top(),
                                         c.search.width(), c.search.height());
    QPoint shownAt;
    bool modal = false;
    // Queued before the click, because the click does not return while the modal window is open.
    // The timer fires in that window's event loop, notes what it sees and closes the window.
    // Without it the test would hang.
    QTimer::singleShot(0, frmHelp, [&] {
      shownAt = mizutori::platform::OuterGeometry(frmHelp).topLeft();
      modal = frmHelp->isVisible() && QApplication::activeModalWidget() == frmHelp;
      frmHelp->reject();
    });
    frmKensaku->BitBtnHelp->click();
    // Also fails if the timer's function never ran, as modal starts out false.
    EXPECT_TRUE(modal);
    EXPECT_EQ(shownAt, c.shownAt);
  }
}

// Makes the search window the active one, so that keys and clicks reach it
// as the user's do.
void ActivateSearchWindow() {
  frmKensaku->activateWindow();
  (void)QTest::qWaitForWindowActive(frmKensaku, 500);
  // The same passes as FormsTest::Settle(), which is protected and so out of reach of a free
  // function.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST_F(FormsTest, EnterInTheSearchBoxSearchesAndNowhereElse) {
  tree.Write("a.txt", "needle\r\n");
  frmKensaku->DirectoryListBox1->SetDirectory(tree.Root());
  struct Case {
    const char* what;
    std::function<void()> press;
    bool searched;
    QString boxText;  // the search box's text afterwards
  };
  // Each case starts from the same state, set up in the loop: one history item, "earlier", and
  // "needle" typed in the box. Only the first two may start a search.
  const Case cases[] = {
      {"Enter in the search box", [] { QTest::keyClick(frmKensaku->cbMoji, Qt::Key_Return); }, true,
       QStringLiteral("needle")},
      {"keypad Enter in the search box",
       [] { QTest::keyClick(frmKensaku->cbMoji, Qt::Key_Enter, Qt::KeypadModifier); }, true,
       QStringLiteral("needle")},
      {"Enter in a filter edit",
       [] {
         frmKensaku->edtKami1->setFocus();
         QTest::keyClick(frmKensaku->edtKami1, Qt::Key_Return);
       },
       false, QStringLiteral("needle")},
      {"Enter on the help button",
       [] {
         // If Enter did press this button, the modal help window would open and keep the test
         // waiting.
         frmKensaku->BitBtnHelp->setFocus();
         QTest::keyClick(frmKensaku->BitBtnHelp, Qt::Key_Return);
       },
       false, QStringLiteral("needle")},
      // The drop-down open: Enter picks the item under the cursor.
      {"Enter in the open drop-down",
       [] {
         frmKensaku->cbMoji->showPopup();
         QAbstractItemView* view = frmKensaku->cbMoji->view();
         // Row 0 is the only item, "earlier". Picking it replaces the typed text, which is how the
         // case shows that Enter went to the list and not to a search.
         view->setCurrentIndex(view->model()->index(0, 0));
         QTest::keyClick(view, Qt::Key_Return);
       },
       false, QStringLiteral("earlier")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmKensaku->cbMoji->clear();
    frmKensaku->cbMoji->addItem(QStringLiteral("earlier"));
    // This has to follow addItem(): the first item added to an empty combo box becomes current and
    // puts its own text into the edit.
    frmKensaku->cbMoji->setEditText(QStringLiteral("needle"));
    messages.clear();
    ActivateSearchWindow();
    frmKensaku->cbMoji->setFocus();
    c.press();
    Settle();
    EXPECT_EQ(frmKekka->isVisible(), c.searched);
    EXPECT_EQ(frmKensaku->cbMoji->count(), c.searched ? 2 : 1);  // a search records its text
    EXPECT_EQ(frmKensaku->cbMoji->currentText(), c.boxText);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // Leaves neither the drop-down nor the results window open, since the next case reads the
    // results window's visibility as the sign of a search.
    frmKensaku->cbMoji->hidePopup();
    if (frmKekka->isVisible()) frmKekka->close();
    Settle();
  }
}

TEST_F(FormsTest, FocusIsBackInTheSearchBoxAfterEveryEnding) {
  tree.Write("hit/a.txt", "needle\r\n");
  tree.Write("none/a.txt", "nothing\r\n");
  std::string many;
  // Enough lines for the search to report that there are too many. That message gives the last
  // case a moment in mid-search at which to press cancel.
  for (int i = 0; i < 65536; ++i) many += "x\r\n";
  tree.Write("long/a.txt", many);
  struct Case {
    const char* what;
    const char* text;
    const char* directory;
    std::function<void()> onMessage;
    QStringList messages;
  };
  const Case cases[] = {
      {"hits", "needle", "hit", {}, {}},
      {"no hit", "needle", "none", {}, {QStringLiteral("該当なし")}},
      {"refused text", "", "hit", {}, {QStringLiteral("検索文字列を指定してください")}},
      {"cancelled at a message",
       "needle",
       "long",
       [] { frmKensaku->BitBtnCancel->click(); },
       {QStringLiteral("行が多すぎます。\r\n"), QStringLiteral("該当なし")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    OnMessage = [&](const QString&) {
      // Most cases leave this function empty, and calling an empty std::function throws.
      if (c.onMessage) c.onMessage();
    };
    frmKensaku->cbMoji->setEditText(QString::fromUtf8(c.text));
    frmKensaku->DirectoryListBox1->SetDirectory(tree.Root() + u'/' + QLatin1String(c.directory));
    ActivateSearchWindow();
    // Clicked as the user clicks, which gives the button the focus first.
    QTest::mouseClick(frmKensaku->BitBtnKensaku, Qt::LeftButton);
    // The counts must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(messages.size(), c.messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i)
      EXPECT_TRUE(messages[i].startsWith(c.messages[i])) << messages[i].toStdString();
    if (frmKekka->isVisible()) {
      // The window's own focusWidget() is the one that gets the focus when the window is next
      // activated. While the results window is active, QApplication::focusWidget() would not tell.
      EXPECT_EQ(frmKensaku->focusWidget(), frmKensaku->cbMoji);  // for when it comes back
      frmKekka->close();
    }
    ActivateSearchWindow();
    EXPECT_EQ(QApplication::focusWidget(), frmKensaku->cbMoji);
    // Typing goes on where the hands are: into the search box.
    frmKensaku->cbMoji->setEditText(QString());
    // The keys go to whatever has the focus, not to cbMoji by name, so the text that arrives
    // proves where typing lands.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
    EXPECT_EQ(frmKensaku->cbMoji->currentText(), QStringLiteral("ab"));
  }
  // The function refers to the loop's variable, so it must not outlast the loop.
  OnMessage = nullptr;
}

// A drop on `target` as a file manager makes it: a list of URLs, and the
// same as text.
void Drop(QWidget* target, const QList<QUrl>& urls, bool* entered) {
  // The events hold only a pointer to this data. sendEvent() delivers before it returns, so a
  // local object lives long enough.
  QMimeData data;
  data.setUrls(urls);
  QStringList text;
  for (const QUrl& url : urls) text << url.toString();
  // The text is what a line edit would insert if it took the drop as its own, so the cases that
  // land on an edit can notice that.
  data.setText(text.join(u'\n'));
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  *entered = enter.isAccepted();
  // A target that refuses the drag's entry never gets the drop, as in a real drag.
  if (!*entered) return;
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

TEST_F(FormsTest, DroppingAFolderOrAFileOpensItsFolder) {
  tree.Write("docs/note.txt", "x\r\n");
  tree.MakeDir("docs/more");
  tree.MakeDir("other");
  const QString root = tree.Root();
  QWidget* const window = frmKensaku;
  QWidget* const box = frmKensaku->cbMoji->lineEdit();
  QWidget* const edit = frmKensaku->edtShimo2;
  // A scrolling view receives its mouse and drag events through its viewport, so that is where the
  // drop is sent.
  QWidget* const list = frmKensaku->DirectoryListBox1->viewport();
  struct Case {
    const char* what;
    QWidget* target;
    QList<QUrl> urls;
    bool accepted;
    QString directory;  // the list's directory afterwards
    QStringList messages;
  };
  // The cases share one window, so a drop that opens nothing leaves the directory of the case
  // before: both the missing folder and the lone web page end in /other. The missing folder is
  // accepted on entry and reported once dropped. The path through /other/../docs must come out as
  // plain /docs.
  const Case cases[] = {
      {"a folder",
       window,
       {QUrl::fromLocalFile(root + QStringLiteral("/docs/more"))},
       true,
       root + QStringLiteral("/docs/more"),
       {}},
      {"a file",
       window,
       {QUrl::fromLocalFile(root + QStringLiteral("/docs/note.txt"))},
       true,
       root + QStringLiteral("/docs"),
       {}},
      {"a web page, then a folder",
       window,
       {QUrl(QStringLiteral("https://example.org/")),
        QUrl::fromLocalFile(root + QStringLiteral("/other"))},
       true,
       root + QStringLiteral("/other"),
       {}},
      {"a folder gone meanwhile",
       window,
       {QUrl::fromLocalFile(root + QStringLiteral("/gone"))},
       true,
       root + QStringLiteral("/other"),
       {QStringLiteral("フォルダーが見つかりません。\r\n") + root + QStringLiteral("/gone")}},
      {"a web page only",
       window,
       {QUrl(QStringLiteral("https://example.org/"))},
       false,
       root + QStringLiteral("/other"),
       {}},
      // Where it lands on an edit, the edit keeps its text.
      {"a folder on the search box",
       box,
       {QUrl::fromLocalFile(root + QStringLiteral("/docs"))},
       true,
       root + QStringLiteral("/docs"),
       {}},
      {"a file on a filter edit",
       edit,
       {QUrl::fromLocalFile(root + QStringLiteral("/other/../docs/note.txt"))},
       true,
       root + QStringLiteral("/docs"),
       {}},
      {"a folder on the directory list",
       list,
       {QUrl::fromLocalFile(root + QStringLiteral("/other"))},
       true,
       root + QStringLiteral("/other"),
       {}},
  };
  // Together with the empty edtShimo2 this shows whether a dropped path was inserted as text.
  frmKensaku->cbMoji->setEditText(QStringLiteral("typed"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    bool entered = false;
    Drop(c.target, c.urls, &entered);
    EXPECT_EQ(entered, c.accepted);
    EXPECT_EQ(frmKensaku->DirectoryListBox1->Directory(), c.directory);
    EXPECT_EQ(frmKensaku->Label2->text(), c.directory);
    // The drive box has to agree with the list after each drop, refused ones included.
    EXPECT_EQ(frmKensaku->DriveComboBox1->Drive(), frmKensaku->DirectoryListBox1->Drive());
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(frmKensaku->cbMoji->currentText(), QStringLiteral("typed"));
    EXPECT_EQ(frmKensaku->edtShimo2->text(), QString());
  }
}

// Uses a window of its own, not the fixture's, so that it can destroy it halfway. The QPointers
// turn null when their widgets die, which makes the destruction visible.
TEST(Components, OwnedInOrderWithoutParentAndDestroyedWithWindow) {
  auto window = std::make_unique<TfrmKensaku>();
  QPointer<TfrmBrowse> first = window->CreateBrowseWindow();
  // Owned, but not a browse window: kept and destroyed alike, never listed.
  QPointer<QWidget> other = new QWidget;
  // Ownership passes to the window here. The QPointer only watches, so the test must not delete
  // the widget itself.
  window->InsertComponent(std::unique_ptr<QWidget>(other.data()));
  QPointer<TfrmBrowse> second = window->CreateBrowseWindow();
  EXPECT_EQ(window->BrowseWindows(), (std::vector<TfrmBrowse*>{first.data(), second.data()}));
  // With no parent widget, Qt's parent-child ownership cannot be what destroys these: it has to
  // come from the window's own list.
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(other->parentWidget(), nullptr);
  window.reset();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(other.isNull());
  EXPECT_TRUE(second.isNull());
}

}  // namespace
