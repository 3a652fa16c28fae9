#include "ui/search/kensakuhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <limits>

#include "core/text/displaytext.h"
#include "core/text/searchtextforms.h"
#include "ui/results/kekka.h"
#include "ui/search/dirlist.h"

namespace {

std::int16_t ClampToInt16(int value) {
  return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

KensakuHost::KensakuHost(const KensakuControls& search, TfrmKekka& results)
    : search_(search), results_(results) {
  // Each row's texts are followed as its edits change.
  const auto watch = [this](const std::array<QLineEdit*, 3>& edits, std::vector<std::string>& row) {
    for (QLineEdit* edit : edits) {
      const std::size_t index = row.size();
      row.push_back(mizutori::platform::EncodeFileName(edit->text()));
      filterWatch_.push_back(
          QObject::connect(edit, &QLineEdit::textChanged, [&row, index](const QString& text) {
            row[index] = mizutori::platform::EncodeFileName(text);
          }));
    }
  };
  watch(search_.edtKami, leading_);
  watch(search_.edtShimo, trailing_);
}

KensakuHost::~KensakuHost() {
  for (const QMetaObject::Connection& watch : filterWatch_) QObject::disconnect(watch);
  results_.FlushHits();
}

std::optional<mizutori::SearchTextForms> KensakuHost::SearchText() {
  std::optional<mizutori::SearchTextForms> forms =
      mizutori::SearchTextFormsOf(search_.cbMoji->currentText().toStdString());
  // The entries are shown by the forms the run looks for, with the case box
  // as the run starts.
  shownForms_ = {};
  if (forms) shownForms_ = {forms->Cp932, forms->EucJp, search_.CheckBox1->isChecked()};
  lastText_ = QString();
  return forms;
}

void KensakuHost::AppendHistory() { search_.cbMoji->addItem(search_.cbMoji->currentText()); }

std::string KensakuHost::CurrentDirectory() {
  return mizutori::platform::EncodeFileName(search_.DirectoryListBox1->Directory());
}

void KensakuHost::SetStatus(std::string_view text) {
  status_.assign(text);
  statusPending_ = true;
}

void KensakuHost::ShowMessage(std::string_view text) {
  // The program is ending: no one is left to read a message.
  if (*search_.Closing) return;
  ApplyStatus();
  mizutori::platform::ShowMessageBytes(text);
}

void KensakuHost::ProcessEvents() {
  if (!pump_.Due()) return;
  // A status line rewritten meanwhile by the window itself (the prompt, on
  // activation) shows the run's text again as soon as the run has a new one.
  if (statusShown_.Due() || search_.Panel1->text() != shownStatus_) ApplyStatus();
  pump_.PumpNow();
}

// While the run waits for a worker the window is served as at the run's
// own event points; what the user did there reaches the run at its next.
void KensakuHost::KeepResponsive() { ProcessEvents(); }

void KensakuHost::ApplyStatus() {
  if (!statusPending_) return;
  statusPending_ = false;
  statusShown_.Restart();
  shownStatus_ = mizutori::platform::DecodeFileName(status_);
  search_.Panel1->setText(shownStatus_);
}

void KensakuHost::ShowCancelButton() {
  search_.BitBtnKensaku->hide();
  search_.BitBtnEnd->hide();
  search_.BitBtnCancel->setGeometry(search_.BitBtnEnd->geometry());
  search_.BitBtnCancel->show();
  AddCancelKey();
}

void KensakuHost::AddCancelKey() {
  // Escape stops the search as the cancel button does, while the search
  // window is the active one.
  cancelKey_ = std::make_unique<QShortcut>(QKeySequence(Qt::Key_Escape), search_.Window);
  QPushButton* cancel = search_.BitBtnCancel;
  QObject::connect(cancelKey_.get(), &QShortcut::activated, cancel, [cancel] {
    if (cancel->isVisible()) cancel->click();
  });
}

void KensakuHost::RestoreButtons() {
  cancelKey_.reset();
  ApplyStatus();
  search_.BitBtnKensaku->show();
  search_.BitBtnEnd->show();
  search_.BitBtnCancel->hide();
}

bool KensakuHost::CaseSensitive() { return search_.CheckBox1->isChecked(); }

const std::vector<std::string>& KensakuHost::FilterTexts(mizutori::FilterRow which) {
  return which == mizutori::FilterRow::kLeading ? leading_ : trailing_;
}

void KensakuHost::ClearResults() {
  results_.ClearHits();
  results_.SetShownForms(shownForms_);
}

const QString& KensakuHost::EntryText(const mizutori::HitRecord& hit) {
  if (hit.Entry != lastEntry_ || hit.PathEnd != lastPathEnd_ || lastText_.isNull()) {
    lastEntry_ = hit.Entry;
    lastPathEnd_ = hit.PathEnd;
    lastText_ = TfrmKekka::EntryText(hit, shownForms_);
  }
  return lastText_;
}

bool KensakuHost::AppendHit(const mizutori::HitRecord& hit) {
  results_.AddHit(hit, EntryText(hit));
  return true;
}

std::optional<std::int16_t> KensakuHost::TextWidth(const mizutori::HitRecord& hit) {
  return ClampToInt16(results_.LineWidth(EntryText(hit)));
}

std::optional<std::int16_t> KensakuHost::TextHeight(const mizutori::HitRecord&) {
  return TfrmKekka::kRowHeight;
}

void KensakuHost::ShowResults() {
  ApplyStatus();
  results_.FlushHits();
  if (*search_.Closing) return;
  const QRect outer = mizutori::platform::OuterGeometry(search_.Window);
  mizutori::platform::SetOuterGeometry(&results_, outer.left(), outer.top(), outer.width(),
                                       outer.height());
  results_.MoveListHome();
  // A caption is one line: a pasted TAB or line end shows as its picture.
  results_.setWindowTitle(QString::fromStdString(mizutori::CaptionText(
      (QStringLiteral("検索結果:") + search_.cbMoji->currentText()).toStdString())));
  results_.show();
  results_.raise();
  results_.activateWindow();
  search_.Window->hide();
}
