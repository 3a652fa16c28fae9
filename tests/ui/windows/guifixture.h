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

#include "tests/support/temptree.h"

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

// The shared temporary tree, with its root as the windows take it and its
// paths as paths.
class TempTree : public mizutori::test::TempTree {
  using Base = mizutori::test::TempTree;

 public:
  QString Root() const { return QString::fromStdString(Base::Root()); }
  std::filesystem::path root() const { return Base::Root(); }
  std::filesystem::path Write(std::string_view relative, std::string_view bytes) const {
    return Base::Write(relative, bytes);
  }
  std::filesystem::path MakeDir(std::string_view relative) const { return Base::MakeDir(relative); }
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
  // Writes a.txt holding `contents`, searches it for "needle" from the
  // search window at its design size, and makes the results window the
  // active one, as the user then finds it.
  void SearchIntoActiveResults(const std::string& contents);

  // Every message shown, in order; OnMessage runs inside each box.
  QStringList messages;
  std::function<void(const QString& text)> OnMessage;
  TempTree tree;
};

// Double-clicks the results list's line `row` as the user does: the first
// click selects it.
void DoubleClickRow(int row);

}  // namespace guitest
