#pragma once
// The program's windows, created as start-up creates them, with message
// boxes answered by the test and a fixture tree under the build tree.

#include <gtest/gtest.h>

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Readable failure output for the Qt values the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}
inline void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << 'x' << s.height(); }
inline void PrintTo(const QPoint& p, std::ostream* out) { *out << p.x() << ',' << p.y(); }
inline void PrintTo(const QColor& c, std::ostream* out) { *out << c.name().toStdString(); }

namespace guitest {

// A directory of its own under the build tree, removed afterwards.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  QString Root() const;
  // Writes `bytes` to root/relative, creating the directories on the way.
  std::filesystem::path Write(const std::string& relative, std::string_view bytes) const;
  std::filesystem::path MakeDir(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Types the text into the search box, opens `directory` in the directory
  // list and clicks the search button; returns when the run is over.
  void Search(const QString& text, const QString& directory);
  // Lets pending events (activation, showing) run.
  static void Settle();

  // Every message shown, in order; OnMessage runs inside each box.
  QStringList messages;
  std::function<void(const QString& text)> OnMessage;
  TempTree tree;
};

}  // namespace guitest
