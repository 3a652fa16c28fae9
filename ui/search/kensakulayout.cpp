// The search window's controls: what each is, where it stands (the table
// below, in client pixels, a group's members in the group's), its face and
// what a screen reader calls it, and the order Tab takes them in.

#include "ui/search/kensakulayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <array>
#include <string_view>

#include "ui/platform/platform.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensaku.h"

namespace {

using mizutori::kensaku::kClientHeight;
using mizutori::kensaku::kClientWidth;
using mizutori::kensaku::kLabel2Height;
using mizutori::kensaku::kPanelHeight;

struct Placement {
  std::string_view name;
  int left, top, width, height;
};

constexpr std::array kPlacements = {
    Placement{"Label1", 19, 17, 86, 20},
    Placement{"Bevel1", 112, 8, 294, 34},
    Placement{"cbMoji", 116, 12, 286, 26},
    Placement{"CheckBox1", 166, 44, 240, 21},
    Placement{"Label2", 19, 68, 50, kLabel2Height},
    Placement{"Bevel2", 19, 91, 226, 150},
    Placement{"DirectoryListBox1", 24, 96, 217, 141},
    Placement{"Bevel3", 252, 91, 153, 31},
    Placement{"DriveComboBox1", 256, 96, 145, 24},
    Placement{"Panel1", 0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight},
    Placement{"GroupBox1", 19, 244, 389, 97},
    Placement{"lblKami", 12, 28, 35, 20},
    Placement{"lblShimo", 12, 64, 35, 20},
    Placement{"edtKami1", 55, 24, 101, 26},
    Placement{"edtKami2", 168, 24, 101, 26},
    Placement{"edtKami3", 280, 24, 99, 26},
    Placement{"edtShimo1", 55, 60, 101, 26},
    Placement{"edtShimo2", 168, 60, 101, 26},
    Placement{"edtShimo3", 280, 60, 99, 26},
    Placement{"BitBtnKensaku", 288, 152, 83, 33},
    Placement{"BitBtnHelp", 248, 203, 83, 37},
    Placement{"BitBtnEnd", 332, 203, 83, 37},
    Placement{"BitBtnCancel", 163, 180, 78, 33},
};

// A name the table lacks fails the build.
consteval const Placement& At(std::string_view name) {
  for (const Placement& p : kPlacements)
    if (p.name == name) return p;
  throw "not in the placement table";
}

// Names the control and puts it where the table has it.
template <typename T>
T* Place(T* widget, const Placement& p) {
  widget->setObjectName(QLatin1String(p.name.data(), static_cast<qsizetype>(p.name.size())));
  widget->setGeometry(p.left, p.top, p.width, p.height);
  return widget;
}

QFrame* Bevel(QWidget* parent, const Placement& place) {
  auto* frame = Place(new QFrame(parent), place);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return frame;
}

QPushButton* BitBtn(QWidget* parent, const Placement& place, const QString& text,
                    QStyle::StandardPixmap icon) {
  auto* button = Place(new QPushButton(text, parent), place);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

void TfrmKensaku::CreateControls() {
  setObjectName(QStringLiteral("frmKensaku"));
  setWindowTitle(QStringLiteral("Mizutori"));
  setFont(mizutori::platform::SystemFont(13));
  resize(kClientWidth, kClientHeight);
  const QFont bold = mizutori::platform::SystemFont(13, true);

  Label1 = Place(new QLabel(QStringLiteral("検索文字列"), this), At("Label1"));
  Label1->setFont(bold);
  Bevel1 = Bevel(this, At("Bevel1"));
  cbMoji = Place(new QComboBox(this), At("cbMoji"));
  cbMoji->setEditable(true);
  cbMoji->setInsertPolicy(QComboBox::NoInsert);  // the search run appends the history
  cbMoji->setCompleter(nullptr);                 // typed text stays as typed
  CheckBox1 =
      Place(new QCheckBox(QStringLiteral("大文字と小文字を区別する"), this), At("CheckBox1"));
  CheckBox1->setFont(mizutori::platform::SystemFont(13, false, true));
  Label2 = Place(new QLabel(QStringLiteral("Label2"), this), At("Label2"));
  Label2->setFont(bold);
  Bevel2 = Bevel(this, At("Bevel2"));
  DirectoryListBox1 = Place(new TDirectoryListBox(this), At("DirectoryListBox1"));
  Bevel3 = Bevel(this, At("Bevel3"));
  DriveComboBox1 = Place(new TDriveComboBox(this), At("DriveComboBox1"));
  DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
  Panel1 = Place(new QLabel(this), At("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAlignment(Qt::AlignCenter);

  GroupBox1 = Place(new QGroupBox(QStringLiteral("ファイル名限定"), this), At("GroupBox1"));
  GroupBox1->setFont(bold);
  lblKami = Place(new QLabel(QStringLiteral("上桁"), GroupBox1), At("lblKami"));
  lblShimo = Place(new QLabel(QStringLiteral("下桁"), GroupBox1), At("lblShimo"));
  edtKami1 = Place(new QLineEdit(GroupBox1), At("edtKami1"));
  edtKami2 = Place(new QLineEdit(GroupBox1), At("edtKami2"));
  edtKami3 = Place(new QLineEdit(GroupBox1), At("edtKami3"));
  edtShimo1 = Place(new QLineEdit(GroupBox1), At("edtShimo1"));
  edtShimo2 = Place(new QLineEdit(GroupBox1), At("edtShimo2"));
  edtShimo3 = Place(new QLineEdit(GroupBox1), At("edtShimo3"));

  BitBtnKensaku =
      BitBtn(this, At("BitBtnKensaku"), QStringLiteral("検索"), QStyle::SP_FileDialogContentsView);
  BitBtnHelp =
      BitBtn(this, At("BitBtnHelp"), QStringLiteral("ヘルプ"), QStyle::SP_DialogHelpButton);
  BitBtnEnd = BitBtn(this, At("BitBtnEnd"), QStringLiteral("閉じる"), QStyle::SP_DialogCloseButton);
  BitBtnCancel = BitBtn(this, At("BitBtnCancel"), QStringLiteral("中断"), QStyle::SP_BrowserStop);
  for (QPushButton* button : {BitBtnKensaku, BitBtnHelp, BitBtnEnd, BitBtnCancel}) {
    button->setFont(bold);
  }
  BitBtnCancel->hide();

  // What a screen reader says for each control: its label's text, and for
  // the filter edits their row and place, which only the layout shows.
  // A combo box on this system is known by the label it is the buddy of.
  Label1->setBuddy(cbMoji);
  cbMoji->setAccessibleName(Label1->text());
  DirectoryListBox1->setAccessibleName(QStringLiteral("検索するディレクトリ"));
  DriveComboBox1->setAccessibleName(QStringLiteral("ドライブ"));
  // The drive box has no label of its own on the screen; an unseen one
  // names it the same way.
  auto* driveLabel = new QLabel(DriveComboBox1->accessibleName(), this);
  driveLabel->setObjectName(QStringLiteral("DriveComboBox1Label"));
  driveLabel->setBuddy(DriveComboBox1);
  driveLabel->hide();
  QLineEdit* const filterEdits[] = {edtKami1, edtKami2, edtKami3, edtShimo1, edtShimo2, edtShimo3};
  for (std::size_t i = 0; i < std::size(filterEdits); ++i) {
    const QLabel* row = i < 3 ? lblKami : lblShimo;
    filterEdits[i]->setAccessibleName(row->text() + u' ' + QString::number(i % 3 + 1));
  }

  QWidget* const tabOrder[] = {
      cbMoji,    CheckBox1, DirectoryListBox1, DriveComboBox1, edtKami1,   edtKami2,  edtKami3,
      edtShimo1, edtShimo2, edtShimo3,         BitBtnKensaku,  BitBtnHelp, BitBtnEnd, BitBtnCancel};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  // Every list row as high as the design's text line, whatever the font.
  mizutori::platform::SetRowHeight(cbMoji->view(), 18);
}

void TfrmKensaku::PlacePanel() {
  Panel1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
}
