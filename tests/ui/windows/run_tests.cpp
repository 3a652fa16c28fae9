// Whole search runs from the search button to the hand-over, over fixture
// trees, through the real windows and the real search core.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "app/forms.h"
#include "core/run/messages.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::FormsTest;

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList ListLines() {
  QStringList lines;
  for (int i = 0; i < frmKekka->ListBox1->count(); ++i)
    lines << frmKekka->ListBox1->item(i)->text();
  return lines;
}

void ExpectIdle() {
  EXPECT_TRUE(frmKensaku->BitBtnKensaku->isVisible());
  EXPECT_TRUE(frmKensaku->BitBtnEnd->isVisible());
  EXPECT_FALSE(frmKensaku->BitBtnCancel->isVisible());
  EXPECT_EQ(frmKensaku->Panel1->text(), Utf8(mizutori::msg::kPrompt));
}

// A file of `lines` lines, the first `hits` of which hold "needle": enough
// lines make the scan stop with "too many lines" and show its message.
std::string LongFile(int lines, int hits) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += i < hits ? "needle\r\n" : "x\r\n";
  return text;
}

TEST_F(FormsTest, RefusedSearchTextChangesNothing) {
  tree.Write("a.txt", "needle\r\n");
  Search(QStringLiteral("needle"), tree.Root());
  frmKekka->close();
  ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  messages.clear();

  struct Case {
    QString text;
    std::string_view message;
  };
  const Case cases[] = {
      {QString(), mizutori::msg::kNoSearchText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    messages.clear();
    Search(c.text, tree.Root());
    EXPECT_EQ(messages, QStringList{Utf8(c.message)});
    EXPECT_EQ(frmKensaku->cbMoji->count(), 1);  // the history holds the first run only
    EXPECT_EQ(frmKekka->ListBox1->count(), 1);
    EXPECT_EQ(frmKekka->Hits.size(), 1u);
    EXPECT_TRUE(frmKensaku->isVisible());
    EXPECT_FALSE(frmKekka->isVisible());
    ExpectIdle();
  }
}

TEST_F(FormsTest, SameTextTwiceStandsTwiceInHistory) {
  tree.Write("a.txt", "needle\r\n");
  Search(QStringLiteral("needle"), tree.Root());
  frmKekka->close();
  Search(QStringLiteral("needle"), tree.Root());
  ASSERT_EQ(frmKensaku->cbMoji->count(), 2);
  EXPECT_EQ(frmKensaku->cbMoji->itemText(0), QStringLiteral("needle"));
  EXPECT_EQ(frmKensaku->cbMoji->itemText(1), QStringLiteral("needle"));
}

// Guards a fault: a search text pasted with a TAB or a line end reached the
// results window's caption raw, which is one line.
TEST_F(FormsTest, ResultsCaptionShowsControlsAsPictures) {
  tree.Write("a.txt", "a\tb\r\n");
  Search(QStringLiteral("a\tb"), tree.Root());
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(frmKekka->windowTitle(), QStringLiteral("検索結果:a␉b"));
}

TEST_F(FormsTest, RunWithHitsHandsOverToResultsWindow) {
  tree.Write("a.txt", "needle one\r\nnothing\r\nNEEDLE two\r\n");
  mizutori::platform::SetOuterPosition(frmKensaku, 37, 41);
  frmKensaku->resize(450, 400);
  Settle();
  const QRect before = mizutori::platform::OuterGeometry(frmKensaku);
  // Typed during the run: the run keeps its text, the caption takes the new one.
  QTimer::singleShot(0, frmKensaku,
                     [] { frmKensaku->cbMoji->setEditText(QStringLiteral("edited")); });
  Search(QStringLiteral("needle"), tree.Root());

  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(frmKekka->isVisible());
  EXPECT_FALSE(frmKensaku->isVisible());
  EXPECT_EQ(mizutori::platform::OuterGeometry(frmKekka), before);
  EXPECT_EQ(frmKekka->windowTitle(), QStringLiteral("検索結果:edited"));
  const QString path = tree.Root() + QStringLiteral("/a.txt");
  EXPECT_EQ(ListLines(),
            (QStringList{QStringLiteral("1: ") + path + QStringLiteral(": Line1: needle one"),
                         QStringLiteral("2: ") + path + QStringLiteral(": Line3: NEEDLE two")}));
  ASSERT_EQ(frmKekka->Hits.size(), 2u);
  EXPECT_EQ(frmKekka->Hits[1].Line, 3u);
  EXPECT_EQ(frmKekka->Hits[1].Number, 2);
  EXPECT_EQ(frmKensaku->Panel1->text(), Utf8(mizutori::msg::kPrompt));
  EXPECT_TRUE(frmKensaku->BitBtnKensaku->isVisibleTo(frmKensaku));
  EXPECT_FALSE(frmKensaku->BitBtnCancel->isVisibleTo(frmKensaku));
  EXPECT_EQ(frmKekka->ListBox1->pos(), QPoint(0, 0));
}

TEST_F(FormsTest, EntriesShowPathAsFileNameAndLineAsCodePage932) {
  struct Case {
    std::string name;  // file name bytes (UTF-8, the file system's encoding)
    std::string line;  // code page 932 bytes
    QString shown;     // the line text as the list shows it
  };
  const Case cases[] = {
      {"plain.txt", "needle", QStringLiteral("needle")},
      // Code page 932 reads 0x5C and 0x7E as backslash and tilde.
      {"ascii.txt", "needle \\ ~", QStringLiteral("needle \\ ~")},
      {"kanji.txt", "needle \\ ~ \x93\xfa", QStringLiteral("needle \\ ~ 日")},
      {"名前.txt", "needle \x93\xfa\x96\x7b", QStringLiteral("needle 日本")},
      // Half-width katakana are single bytes.
      {"kana.txt", "needle \xb1\xb2", QStringLiteral("needle ｱｲ")},
      // A lone lead byte at the end does not decode.
      {"lead.txt", "needle \x93", QStringLiteral("needle \uFFFD")},
      // A TAB is the blank up to the next tab stop; other control characters
      // show by their pictures, so an entry is one line.
      {"tab.txt", "needle\tmore\x1b", QStringLiteral("needle  more\u241B")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::TempTree one;
    one.Write(c.name, c.line + "\r\n");
    Search(QStringLiteral("needle"), one.Root());
    ASSERT_EQ(frmKekka->ListBox1->count(), 1);
    EXPECT_EQ(frmKekka->ListBox1->item(0)->text(),
              QStringLiteral("1: ") + one.Root() + QLatin1Char('/') +
                  QString::fromStdString(c.name) + QStringLiteral(": Line1: ") + c.shown);
    frmKekka->close();
  }
}

TEST_F(FormsTest, RunWithoutHitsStaysIdle) {
  tree.Write("a.txt", "nothing here\r\n");
  tree.MakeDir("empty");
  Search(QStringLiteral("needle"), tree.Root());
  EXPECT_EQ(messages, QStringList{Utf8(mizutori::msg::kNothingFound)});
  EXPECT_TRUE(frmKensaku->isVisible());
  EXPECT_FALSE(frmKekka->isVisible());
  EXPECT_EQ(frmKekka->ListBox1->count(), 0);
  ExpectIdle();
}

TEST_F(FormsTest, CancelInMidRunShowsHitsSoFar) {
  // Two equal files, each stopped by its 65535th line with a message. The
  // first message presses cancel, so only the file met first is scanned,
  // whichever the file system delivers first.
  const std::string text = LongFile(65536, 2);
  tree.Write("one.txt", text);
  tree.Write("two.txt", text);
  bool swapped = false;
  QRect cancelPlace, endPlace;
  QString statusAtMessage;
  OnMessage = [&](const QString&) {
    if (messages.size() != 1) return;
    swapped = !frmKensaku->BitBtnKensaku->isVisible() && !frmKensaku->BitBtnEnd->isVisible() &&
              frmKensaku->BitBtnCancel->isVisible();
    statusAtMessage = frmKensaku->Panel1->text();
    cancelPlace = frmKensaku->BitBtnCancel->geometry();
    endPlace = frmKensaku->BitBtnEnd->geometry();
    frmKensaku->BitBtnCancel->click();
  };
  Search(QStringLiteral("needle"), tree.Root());

  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(Utf8(mizutori::msg::kTooManyLinesHead)));
  EXPECT_TRUE(swapped);
  EXPECT_EQ(cancelPlace, endPlace);
  // Status changes reach the status line only now and then; when a message
  // shows, the line has caught up with the file it speaks of.
  const QString path = QString::fromStdString(frmKekka->Hits.empty() ? "" : frmKekka->Hits[0].Path);
  EXPECT_TRUE(statusAtMessage.startsWith(Utf8(mizutori::msg::kSearching) + path +
                                         Utf8(mizutori::msg::kLine)))
      << statusAtMessage.toStdString();
  ASSERT_EQ(frmKekka->Hits.size(), 2u);
  EXPECT_EQ(frmKekka->Hits[0].Path, frmKekka->Hits[1].Path);
  EXPECT_TRUE(frmKekka->isVisible());
  EXPECT_FALSE(frmKensaku->isVisible());
  EXPECT_TRUE(frmKensaku->BitBtnKensaku->isVisibleTo(frmKensaku));
  EXPECT_TRUE(frmKensaku->BitBtnEnd->isVisibleTo(frmKensaku));
  EXPECT_FALSE(frmKensaku->BitBtnCancel->isVisibleTo(frmKensaku));
}

TEST_F(FormsTest, CaseBoxAndFilterEditsAreReadAfreshDuringRun) {
  // b.txt stops with a message; inside it the test changes a control. The
  // files the file system delivers after b.txt must see the change, those
  // before it must not.
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"case box ticked", [] { frmKensaku->CheckBox1->setChecked(true); }},
      {"leading fragment typed", [] { frmKensaku->edtKami1->setText(QStringLiteral("zz")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::TempTree one;
    one.Write("b.txt", LongFile(65536, 0));
    for (int i = 0; i < 6; ++i)
      one.Write(std::string("c").append(std::to_string(i)).append(".txt"), "Needle\r\n");
    std::size_t before = 0;
    for (const auto& entry : std::filesystem::directory_iterator(one.root())) {
      if (entry.path().filename() == "b.txt") break;
      ++before;
    }
    messages.clear();
    frmKensaku->CheckBox1->setChecked(false);
    frmKensaku->edtKami1->clear();
    OnMessage = [&](const QString& text) {
      if (text.startsWith(Utf8(mizutori::msg::kTooManyLinesHead))) c.change();
    };
    Search(QStringLiteral("needle"), one.Root());
    EXPECT_EQ(frmKekka->Hits.size(), before);
    frmKekka->close();
  }
}

TEST_F(FormsTest, ClosingResultsWindowBringsSearchWindowBack) {
  tree.Write("a.txt", "needle\r\n");
  Search(QStringLiteral("needle"), tree.Root());
  ASSERT_TRUE(frmKekka->isVisible());
  frmKensaku->Label2->setText(QStringLiteral("stale"));
  frmKensaku->Panel1->setText(QStringLiteral("stale"));
  frmKekka->close();
  Settle();
  EXPECT_FALSE(frmKekka->isVisible());
  EXPECT_EQ(frmKekka->ListBox1->size(), QSize(0, 0));
  EXPECT_EQ(frmKekka->ListBox1->count(), 1);  // only hidden: the lines stay
  EXPECT_TRUE(frmKensaku->isVisible());
  EXPECT_EQ(frmKensaku->Label2->text(), tree.Root());
  EXPECT_EQ(frmKensaku->Panel1->text(), Utf8(mizutori::msg::kPrompt));

  // Shown again at an unchanged size, the list is sized anew.
  Search(QStringLiteral("needle"), tree.Root());
  EXPECT_NE(frmKekka->ListBox1->size(), QSize(0, 0));
}

}  // namespace
