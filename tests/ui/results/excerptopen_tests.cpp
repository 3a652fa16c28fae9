// A double-click on a hit, on real windows (offscreen): the browse window
// it opens, and the failures it reports.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/search/searchrun.h"
#include "tests/support/temptree.h"
#include "ui/browse/browse.h"
#include "ui/platform/platform.h"
#include "ui/results/excerptopen.h"

namespace fs = std::filesystem;

namespace {

// One reported message. The flag is kept because the failure test expects it to differ between
// kinds of error.
struct Message {
  QString text;
  bool general;
};

// Plays the owner of the browse windows as well as the fixture. A window made by the factory lives
// in owned_ until it is released, then passes to released_, while created_ only watches it. The
// members' order matters: dir_ is initialised from tree_, and the tree is destroyed after the
// windows.
class OpenExcerptTest : public ::testing::Test, public BrowseOwner {
 protected:
  void SetUp() override {
    mizutori::platform::SetMessageHook([this](const QString&, const QString& text, bool general) {
      messages_.push_back({text, general});
    });
  }
  void TearDown() override {
    mizutori::platform::SetMessageHook(nullptr);
    // Windows still open are destroyed here, while the fixture they hold as their owner is still
    // whole.
    owned_.clear();
  }

  // The search window's part: owning the browse windows.
  std::vector<TfrmBrowse*> BrowseWindows() const override {
    // The order is that of creation, because the factory appends; the test with two windows
    // depends on it.
    std::vector<TfrmBrowse*> list;
    for (const auto& w : owned_) list.push_back(w.get());
    return list;
  }
  QWidget* ResultsWindow() const override { return nullptr; }
  QWidget* SearchWindow() const override { return nullptr; }
  void ReleaseBrowseWindow(TfrmBrowse* window) override {
    const auto found = std::find_if(owned_.begin(), owned_.end(),
                                    [window](const auto& w) { return w.get() == window; });
    // The ASSERT returns from the function on failure, so the end iterator is not dereferenced
    // below.
    ASSERT_NE(found, owned_.end()) << "released twice, or never ours";
    // The window is moved out before its slot is erased. Erasing a slot that still owned it would
    // delete the window at once, perhaps in the middle of its own call.
    std::unique_ptr<TfrmBrowse> released = std::move(*found);
    owned_.erase(found);
    released_.Add(std::move(released));
  }

  // Binary mode keeps the given line ends and bytes as they are. The temporary stream closes at
  // the end of its statement, so the file is complete when the path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The search window's part: a new browse window it keeps.
  BrowseFactory Factory() {
    // The caller gets a plain pointer and the fixture keeps the ownership. A QPointer in created_
    // turns null when the window is destroyed, which is how a test can tell that it is gone.
    return [this] {
      owned_.push_back(std::make_unique<TfrmBrowse>(*this));
      created_.emplace_back(owned_.back().get());
      return owned_.back().get();
    };
  }

  TfrmBrowse* Open(const std::vector<mizutori::HitRecord>& hits, int index, const QString& text,
                   bool caseSensitive = true) {
    TfrmBrowse* w = OpenExcerpt(Factory(), index, hits, text, caseSensitive);
    // Lets posted events run before the checks. The tests that expect a released window to be gone
    // look only after this.
    QCoreApplication::processEvents();
    return w;
  }

  const mizutori::test::TempTree tree_;
  const fs::path dir_ = tree_.Root();
  std::vector<Message> messages_;
  ReleasedWindows released_;
  std::vector<std::unique_ptr<TfrmBrowse>> owned_;
  std::vector<QPointer<TfrmBrowse>> created_;  // every window made, while it lasts
};

// Line k says so itself, counting from 1 as hit records do. Since "abc" is on all of them, a
// selection in the right line shows that the line number was followed and not merely the first
// match.
std::string NumberedFile(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += "line" + std::to_string(k) + " abc\r\n";
  return text;
}

// Good only for comparing within one run of the program, since std::hash promises no more. The
// size is added as a second check on the content.
std::string Checksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::to_string(std::hash<std::string>{}(bytes)) + "/" + std::to_string(bytes.size());
}

}  // namespace

TEST_F(OpenExcerptTest, OpensOverTheTopLeftQuarterScrolledToTheHit) {
  const std::string path = Write("a.txt", NumberedFile(400));
  // The entry's own text is "x", yet "abc" must end up selected: the selection comes from the
  // search text and the file.
  const std::vector<mizutori::HitRecord> hits = {mizutori::MakeHitEntry(1, path, 345, "x")};
  TfrmBrowse* w = Open(hits, 0, QStringLiteral("abc"));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QString::fromStdString(path) + QStringLiteral(":abc"));
  const QSize screen = mizutori::platform::ScreenSize();
  EXPECT_EQ(mizutori::platform::OuterGeometry(w),
            QRect(0, 0, screen.width() / 2, screen.height() / 2));
  EXPECT_EQ(w->LinesBeforeHit, 50);
  EXPECT_EQ(w->HitSelLength, 3);
  QTextDocument* document = w->Memo1->document();
  // The excerpt starts 345 - 50 = 295 and ends at 345 + 49 = 394, a hundred lines in all. The last
  // line end leaves an empty block, so the last real line is the one before it.
  EXPECT_EQ(document->firstBlock().text(), QStringLiteral("line295 abc"));
  EXPECT_EQ(document->lastBlock().previous().text(), QStringLiteral("line394 abc"));
  // The hit is block 345 - 295 = 50, counted from 0, so the scroll position is one less than its
  // number.
  EXPECT_EQ(w->Memo1->verticalScrollBar()->value(), 49);
  const QTextCursor cursor = w->Memo1->textCursor();
  EXPECT_EQ(cursor.selectedText(), QStringLiteral("abc"));
  EXPECT_EQ(document->findBlock(cursor.selectionStart()).text(), QStringLiteral("line345 abc"));
}

// A hit whose path is longer than the system takes whole opens from its kept
// path; the caption shows the path cut after its 255th byte.
TEST_F(OpenExcerptTest, AHitBelowAVeryLongPathOpens) {
  const std::string name(239, 'd');
  // Keeps a descriptor for each directory, the root first. The levels are made and later removed
  // relative to these, because their full path becomes too long for a system call.
  std::vector<int> levels{::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  std::string path = dir_.string();
  for (int k = 0; k < 20; ++k) {
    ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0755), 0);
    levels.push_back(::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(levels.back(), 0);
    path += "/" + name;
  }
  const int out = ::openat(levels.back(), "f20.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  const std::string text = "x\r\nabc\r\n";
  ASSERT_EQ(::write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(out);
  path += "/f20.txt";
  // Twenty levels of 1 + 239 bytes add 4800 to the root's path, well past 4096, though a single
  // name stays within what a file system accepts.
  ASSERT_GT(path.size(), 4096u);

  TfrmBrowse* w = Open({mizutori::MakeHitEntry(1, path, 2, "abc")}, 0, QStringLiteral("abc"));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QString::fromStdString(path.substr(0, 255)) + QStringLiteral(":abc"));
  EXPECT_EQ(w->Memo1->textCursor().selectedText(), QStringLiteral("abc"));

  // Taken down level by level: no path names the deepest ones.
  ::unlinkat(levels.back(), "f20.txt", 0);
  // From the deepest level upwards, because a directory must be empty to be removed. Each one is
  // closed and then removed through its parent's descriptor.
  for (std::size_t k = levels.size() - 1; k > 0; --k) {
    ::close(levels[k]);
    ::unlinkat(levels[k - 1], name.c_str(), AT_REMOVEDIR);
  }
  ::close(levels[0]);
}

TEST_F(OpenExcerptTest, TheCaptionIsOneLineWhateverTheNameHolds) {
  struct Case {
    const char* what;
    std::string name;
    QString searchText;
    QString caption;  // after the directory
  } const cases[] = {
      // A newline of the name reached the caption and broke it in two.
      {"newline", "new\nline.txt", QStringLiteral("abc"), QStringLiteral("/new␊line.txt:abc")},
      {"CR, ESC and TAB", "a\r\x1B\tb.txt", QStringLiteral("abc"),
       QStringLiteral("/a␍␛␉b.txt:abc")},
      {"TAB in the search text", "t.txt", QStringLiteral("a\tb"), QStringLiteral("/t.txt:a␉b")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.name, "x\nabc a\tb\n");
    TfrmBrowse* w = Open({mizutori::MakeHitEntry(1, path, 2, "abc")}, 0, c.searchText);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QString::fromStdString(dir_.string()) + c.caption);
    w->close();
  }
}

TEST_F(OpenExcerptTest, AShiftJisHitLineSelectsTheFoundCharacters) {
  // 日本語の検索テキスト、検索 in code page 932; the hit line follows a line of
  // double-byte text, so every offset before it counts two bytes a character.
  const std::string before = "\x93\xFA\x96\x7B\x8C\xEA";  // 日本語
  const std::string hitLine =
      "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x8C\x9F\x8D\xF5\x83\x65\x83\x4C\x83\x58\x83\x67"
      "\x81\x41\x8C\x9F\x8D\xF5";
  const std::string path = Write("sjis.txt", before + "\r\n" + hitLine + "\r\n");
  const std::vector<mizutori::HitRecord> hits = {mizutori::MakeHitEntry(1, path, 2, hitLine)};
  struct Case {
    QString text;
    QString selected;
    // Tells which of two equal matches was selected: 検索 occurs twice, and only after the first
    // does テキスト follow.
    QString rest;  // the hit line's text after the selection
  } cases[] = {
      {QStringLiteral("検索"), QStringLiteral("検索"), QStringLiteral("テキスト、検索")},
      {QStringLiteral("テキスト"), QStringLiteral("テキスト"), QStringLiteral("、検索")},
      {QStringLiteral("語の"), QStringLiteral("語の"), QStringLiteral("検索テキスト、検索")},
  };
  for (const Case& c : cases) {
    TfrmBrowse* w = Open(hits, 0, c.text);
    ASSERT_NE(w, nullptr);
    QTextCursor cursor = w->Memo1->textCursor();
    EXPECT_EQ(cursor.selectedText(), c.selected);
    // textCursor() returned a copy, so moving it leaves the view's selection alone. Setting the
    // position also drops the old anchor, and the next move selects from there to the line's end.
    cursor.setPosition(cursor.selectionEnd());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    EXPECT_EQ(cursor.selectedText(), c.rest);
  }
  EXPECT_TRUE(messages_.empty());
}

TEST_F(OpenExcerptTest, TheCaseOptionOfTheMomentDecides) {
  const std::string path = Write("c.txt", "first\r\nxx ABC abc\r\n");
  const std::vector<mizutori::HitRecord> hits = {mizutori::MakeHitEntry(1, path, 2, "t")};
  // The hit line starts at 6: five characters of "first" and one for the line end. Ignoring case
  // finds "ABC" at 3 in that line, heeding it finds "abc" at 7.
  EXPECT_EQ(Open(hits, 0, QStringLiteral("abc"), false)->Memo1->textCursor().selectionStart(),
            6 + 3);
  EXPECT_EQ(Open(hits, 0, QStringLiteral("abc"), true)->Memo1->textCursor().selectionStart(),
            6 + 7);
  // A text code page 932 cannot hold is not in the file: no selection.
  TfrmBrowse* w = Open(hits, 0, QStringLiteral("a😀"), true);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->Memo1->textCursor().hasSelection());
  // Without a match the cursor still goes to the start of the hit line.
  EXPECT_EQ(w->Memo1->textCursor().position(), 6);
}

// The second opening must build a new window rather than reuse or disturb the first, so both are
// compared in text, caption, place, selection and scroll position.
TEST_F(OpenExcerptTest, TheSameEntryTwiceGivesTwoIdenticalWindows) {
  const std::string path = Write("a.txt", NumberedFile(120));
  const std::vector<mizutori::HitRecord> hits = {mizutori::MakeHitEntry(1, path, 70, "x")};
  TfrmBrowse* first = Open(hits, 0, QStringLiteral("abc"));
  TfrmBrowse* second = Open(hits, 0, QStringLiteral("abc"));
  ASSERT_NE(first, second);
  EXPECT_EQ(first->Memo1->toPlainText(), second->Memo1->toPlainText());
  EXPECT_EQ(first->windowTitle(), second->windowTitle());
  EXPECT_EQ(mizutori::platform::OuterGeometry(first), mizutori::platform::OuterGeometry(second));
  EXPECT_EQ(first->Memo1->textCursor().selectionStart(),
            second->Memo1->textCursor().selectionStart());
  EXPECT_EQ(first->Memo1->textCursor().selectionEnd(), second->Memo1->textCursor().selectionEnd());
  EXPECT_EQ(first->Memo1->verticalScrollBar()->value(),
            second->Memo1->verticalScrollBar()->value());
  EXPECT_EQ(BrowseWindows(), (std::vector<TfrmBrowse*>{first, second}));
}

TEST_F(OpenExcerptTest, PastingOverTheHitChangesTheViewOnly) {
  const std::string path = Write("a.txt", NumberedFile(60));
  const std::string before = Checksum(path);
  const std::vector<mizutori::HitRecord> hits = {mizutori::MakeHitEntry(1, path, 30, "x")};
  // A QPointer, because the window is destroyed before the last use of this variable; a plain
  // pointer would dangle there.
  QPointer<TfrmBrowse> w = Open(hits, 0, QStringLiteral("abc"));
  QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
  w->SpeedButtonPasteClick();
  EXPECT_TRUE(w->Memo1->toPlainText().contains(QStringLiteral("line30 PASTED\n")));
  w->close();
  EXPECT_EQ(Checksum(path), before);
  // Opening again reads the file anew, and its event pass also lets the closed window go.
  TfrmBrowse* again = Open(hits, 0, QStringLiteral("abc"));
  EXPECT_FALSE(again->Memo1->toPlainText().contains(QStringLiteral("PASTED")));
  EXPECT_EQ(again->Memo1->textCursor().selectedText(), QStringLiteral("abc"));
  EXPECT_TRUE(w.isNull()) << "a closed window is gone";
  EXPECT_EQ(BrowseWindows(), std::vector<TfrmBrowse*>{again});
}

TEST_F(OpenExcerptTest, FailuresAreReportedAndTheWindowIsNeverShownNorKept) {
  const std::string shortFile = Write("short.txt", NumberedFile(100));
  const std::string missing = (dir_ / "missing.txt").string();
  mizutori::HitRecord bare;  // an entry without a kept path: its text is parsed
  // The line number is taken from the text after "Line", here "X5", which cannot be converted.
  bare.Entry = "12: " + shortFile + ": LineX5: abc";
  const std::vector<mizutori::HitRecord> hits = {
      mizutori::MakeHitEntry(1, shortFile, 345, "x"),
      mizutori::MakeHitEntry(2, missing, 1, "x"),
      bare,
  };
  struct Case {
    const char* name;
    int index;
    QString message;
    bool general;
  } cases[] = {
      {"no selection", -1, QStringLiteral("リストのインデックスが範囲を超えています。"), true},
      {"past the end", 3, QStringLiteral("リストのインデックスが範囲を超えています。"), true},
      {"shortened file", 0, QStringLiteral("Unexpected EOF"), false},
      {"missing file", 1, QStringLiteral("File Open Error\r\n") + QString::fromStdString(missing),
       false},
      {"not an integer", 2, QStringLiteral("'X5' は整数ではありません。"), true},
  };
  for (const Case& c : cases) {
    // Both lists are emptied for each case, so the counts of 1 below belong to that case alone.
    messages_.clear();
    created_.clear();
    EXPECT_EQ(Open(hits, c.index, QStringLiteral("abc")), nullptr) << c.name;
    ASSERT_EQ(messages_.size(), 1u) << c.name;
    EXPECT_EQ(messages_[0].text, c.message) << c.name;
    EXPECT_EQ(messages_[0].general, c.general) << c.name;
    // A window is made even when the index is already out of range, so each kind of failure has
    // one to give back.
    ASSERT_EQ(created_.size(), 1u) << c.name;
    EXPECT_TRUE(created_[0].isNull()) << "created, then given back: " << c.name;
    EXPECT_TRUE(BrowseWindows().empty()) << c.name;
  }
}

TEST_F(OpenExcerptTest, AnEmptyFileGivesAnEmptyWindow) {
  const std::string path = Write("empty.txt", "");
  TfrmBrowse* w = Open({mizutori::MakeHitEntry(1, path, 5, "x")}, 0, QStringLiteral("abc"));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
}

TEST_F(OpenExcerptTest, NoWindowCanBeCreated) {
  const std::vector<mizutori::HitRecord> hits = {mizutori::MakeHitEntry(1, "/nowhere", 1, "x")};
  // A factory may fail by returning null or by throwing. Both must end in the same message and a
  // null result, with no exception reaching the caller.
  const std::function<TfrmBrowse*()> factories[] = {
      [] { return static_cast<TfrmBrowse*>(nullptr); },
      []() -> TfrmBrowse* { throw std::bad_alloc(); },
  };
  for (const auto& factory : factories) {
    messages_.clear();
    EXPECT_EQ(OpenExcerpt(factory, 0, hits, QStringLiteral("abc"), true), nullptr);
    // Only the lack of a window is reported, although the entry's path does not exist either.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("リソースがたりません。"));
    EXPECT_FALSE(messages_[0].general);
  }
}
