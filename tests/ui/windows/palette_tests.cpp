// Under a dark desktop theme the colours that the windows fix (black
// labels, the purple filter cue) must stay readable: start-up replaces the
// desktop's palette and style with the program's own light look.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/forms.h"
#include "app/palette.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/help/help.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace guitest {
namespace {

// The contrast ratio of two colours as the web's accessibility rules define
// it: 1 for equal colours, 21 for black on white.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a dark desktop theme hands the program: light text on dark faces.
QPalette DarkDesktopPalette() {
  QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  return dark;
}

class DarkThemeTest : public FormsTest {
 protected:
  void SetUp() override {
    savedPalette_ = QApplication::palette();
    savedStyle_ = QApplication::style()->name();
    QApplication::setPalette(DarkDesktopPalette());
    mizutori::app::UseDesignLook();
    FormsTest::SetUp();
  }
  void TearDown() override {
    FormsTest::TearDown();
    QApplication::setStyle(savedStyle_);
    QApplication::setPalette(savedPalette_);
  }

 private:
  QPalette savedPalette_;
  QString savedStyle_;
};

TEST_F(DarkThemeTest, FixedColoursStayReadable) {
  // The trailing row filled: the group and 下桁 purple, 上桁 black.
  frmKensaku->edtShimo1->setText(QStringLiteral(".txt"));
  TfrmBrowse browse(*frmKensaku);
  Settle();

  struct Pair {
    const char* what;
    QWidget* widget;
    QPalette::ColorRole text;
    QPalette::ColorRole ground;
  };
  const Pair pairs[] = {
      {"検索文字列", frmKensaku->Label1, QPalette::WindowText, QPalette::Window},
      {"ファイル名限定", frmKensaku->GroupBox1, QPalette::WindowText, QPalette::Window},
      {"上桁 (black)", frmKensaku->lblKami, QPalette::WindowText, QPalette::Window},
      {"下桁 (purple)", frmKensaku->lblShimo, QPalette::WindowText, QPalette::Window},
      {"filter text (purple)", frmKensaku->edtShimo1, QPalette::Text, QPalette::Base},
      {"empty filter edit", frmKensaku->edtKami1, QPalette::Text, QPalette::Base},
      {"status line", frmKensaku->Panel1, QPalette::WindowText, QPalette::Window},
      {"検索 button", frmKensaku->BitBtnKensaku, QPalette::ButtonText, QPalette::Button},
      {"results list", frmKekka->ListBox1, QPalette::Text, QPalette::Base},
      {"browse text", browse.Memo1, QPalette::Text, QPalette::Base},
      {"help: Mizutori", frmHelp->Label1, QPalette::WindowText, QPalette::Window},
      {"help: copyright", frmHelp->Label2, QPalette::WindowText, QPalette::Window},
      {"help: maker", frmHelp->Label3, QPalette::WindowText, QPalette::Window},
      {"help: for Linux", frmHelp->Label4, QPalette::WindowText, QPalette::Window},
  };
  for (const Pair& p : pairs) {
    const QPalette palette = p.widget->palette();
    const QColor text = palette.color(QPalette::Active, p.text);
    const QColor ground = palette.color(QPalette::Active, p.ground);
    // 4.5 is the accessibility rules' least for body text.
    EXPECT_GE(Contrast(text, ground), 4.5)
        << p.what << ": " << text.name().toStdString() << " on " << ground.name().toStdString();
  }
  // The cue itself is kept: purple where the design has it.
  EXPECT_EQ(frmKensaku->lblShimo->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
  EXPECT_EQ(frmKensaku->lblKami->palette().color(QPalette::WindowText), QColor(Qt::black));
}

}  // namespace
}  // namespace guitest
