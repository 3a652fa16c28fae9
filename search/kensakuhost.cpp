#include "search/kensakuhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "common/cp932.h"
#include "results/kekka.h"
#include "search/dirlist.h"
#include "search/kensaku.h"

namespace {

std::int16_t ClampToInt16(int value) {
  return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

KensakuHost::KensakuHost(TfrmKensaku& search, TfrmKekka& results)
    : search_(search), results_(results), metrics_(results.ListBox1->font()) {}

std::optional<std::string> KensakuHost::SearchText() {
  return mizutori::Utf8ToCp932(search_.cbMoji->currentText().toStdString());
}

void KensakuHost::AppendHistory() { search_.cbMoji->addItem(search_.cbMoji->currentText()); }

std::string KensakuHost::CurrentDirectory() {
  return platform::EncodeFileName(search_.DirectoryListBox1->Directory());
}

void KensakuHost::SetStatus(std::string_view text) {
  status_.assign(text);
  statusPending_ = true;
}

void KensakuHost::ShowMessage(std::string_view text) {
  ApplyStatus();
  platform::ShowMessageBytes(text);
}

void KensakuHost::ProcessEvents() {
  if (!pump_.Due()) return;
  ApplyStatus();
  pump_.PumpNow();
}

void KensakuHost::ApplyStatus() {
  if (!statusPending_) return;
  statusPending_ = false;
  search_.Panel1->setText(platform::DecodeFileName(status_));
}

void KensakuHost::ShowCancelButton() {
  search_.BitBtnKensaku->hide();
  search_.BitBtnEnd->hide();
  search_.BitBtnCancel->setGeometry(search_.BitBtnEnd->geometry());
  search_.BitBtnCancel->show();
}

void KensakuHost::RestoreButtons() {
  ApplyStatus();
  search_.BitBtnKensaku->show();
  search_.BitBtnEnd->show();
  search_.BitBtnCancel->hide();
}

bool KensakuHost::CaseSensitive() { return search_.CheckBox1->isChecked(); }

std::vector<std::string> KensakuHost::FilterTexts(mizutori::FilterRow row) {
  const QLatin1String prefix(row == mizutori::FilterRow::kLeading ? "edtKami" : "edtShimo");
  std::vector<std::string> texts;
  for (QObject* child : search_.GroupBox1->children()) {
    auto* edit = qobject_cast<QLineEdit*>(child);
    if (edit && edit->objectName().startsWith(prefix)) {
      texts.push_back(platform::EncodeFileName(edit->text()));
    }
  }
  return texts;
}

void KensakuHost::ClearResults() { results_.ClearHits(); }

bool KensakuHost::AppendHit(const mizutori::HitRecord& hit) {
  results_.AddHit(hit);
  return true;
}

std::optional<std::int16_t> KensakuHost::TextWidth(const mizutori::HitRecord& hit) {
  return ClampToInt16(metrics_.horizontalAdvance(TfrmKekka::EntryText(hit)));
}

std::optional<std::int16_t> KensakuHost::TextHeight(const mizutori::HitRecord&) {
  return ClampToInt16(metrics_.height());
}

void KensakuHost::ShowResults() {
  ApplyStatus();
  const QRect outer = platform::OuterGeometry(&search_);
  platform::SetOuterGeometry(&results_, outer.left(), outer.top(), outer.width(), outer.height());
  results_.MoveListHome();
  results_.setWindowTitle(QStringLiteral("検索結果:") + search_.cbMoji->currentText());
  results_.show();
  results_.raise();
  results_.activateWindow();
  search_.hide();
}
