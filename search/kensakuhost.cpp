/*
 * Carries out the window operations of a search run on the real controls, with RunSearch as the
 * caller that sets their order. Status text and filter texts are cached between calls, because the
 * walk asks for them file by file. A status waits until events are pumped or something else is
 * about to be shown. Hits go to the results window, which takes the search window's place at the
 * end of a run that found something.
 */
#include "search/kensakuhost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <limits>

#include "common/searchtextforms.h"
#include "results/kekka.h"
#include "search/dirlist.h"

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t ClampToInt16(int value) {
  return static_cast<std::int16_t>(std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                                                   std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// advances_ has one slot for each UTF-16 code unit, and -1 marks a width not measured yet.
KensakuHost::KensakuHost(const KensakuControls& search, TfrmKekka& results)
    : search_(search),
      results_(results),
      metrics_(results.ListFont()),
      metricsF_(results.ListFont()),
      advances_(0x10000, -1.0) {
  // The filter edits in child order; the group's children do not change
  // during a run, their texts are read afresh for every file.
  for (QObject* child : search_.GroupBox1->children()) {
    auto* edit = qobject_cast<QLineEdit*>(child);
    if (!edit) continue;
    FilterEdits* row = edit->objectName().startsWith(QLatin1String("edtKami"))    ? &leading_
                       : edit->objectName().startsWith(QLatin1String("edtShimo")) ? &trailing_
                                                                                  : nullptr;
    if (!row) continue;
    // The three vectors grow together, since FilterTexts uses one index for all of them.
    row->edits.push_back(edit);
    row->texts.emplace_back();
    row->bytes.emplace_back();
  }
}

KensakuHost::~KensakuHost() { results_.FlushHits(); }

std::optional<mizutori::SearchTextForms> KensakuHost::SearchText() {
  return mizutori::SearchTextFormsOf(search_.cbMoji->currentText().toStdString());
}

void KensakuHost::AppendHistory() { search_.cbMoji->addItem(search_.cbMoji->currentText()); }

std::string KensakuHost::CurrentDirectory() {
  return mizutori::platform::EncodeFileName(search_.DirectoryListBox1->Directory());
}

// Only stores the text, so a status replaced before the next pump never costs a label update.
void KensakuHost::SetStatus(std::string_view text) {
  status_.assign(text);
  statusPending_ = true;
}

void KensakuHost::ShowMessage(std::string_view text) {
  // The program is ending: no one is left to read a message.
  if (*search_.Closing) return;
  // Brings the label up to the file that the message is about before the box opens.
  ApplyStatus();
  mizutori::platform::ShowMessageBytes(text);
}

void KensakuHost::ProcessEvents() {
  if (!pump_.Due()) return;
  // Must come before the pump, so that the events let through can paint the new text. Walk tests
  // Cancelled right after this call.
  ApplyStatus();
  pump_.PumpNow();
}

void KensakuHost::ApplyStatus() {
  if (!statusPending_) return;
  statusPending_ = false;
  search_.Panel1->setText(mizutori::platform::DecodeFileName(status_));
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
    // click() also works on a hidden button, so this test is what keeps Escape from acting then.
    if (cancel->isVisible()) cancel->click();
  });
}

void KensakuHost::RestoreButtons() {
  // The shortcut goes first, so Escape no longer cancels once the run is over.
  cancelKey_.reset();
  ApplyStatus();
  search_.BitBtnKensaku->show();
  search_.BitBtnEnd->show();
  search_.BitBtnCancel->hide();
}

bool KensakuHost::CaseSensitive() { return search_.CheckBox1->isChecked(); }

// Encodes again only the edits whose text changed since the last file, and returns a copy in child
// order.
std::vector<std::string> KensakuHost::FilterTexts(mizutori::FilterRow which) {
  FilterEdits& row = which == mizutori::FilterRow::kLeading ? leading_ : trailing_;
  for (std::size_t i = 0; i < row.edits.size(); ++i) {
    const QString text = row.edits[i]->text();
    if (text != row.texts[i]) {
      row.texts[i] = text;
      row.bytes[i] = mizutori::platform::EncodeFileName(text);
    }
  }
  return row.bytes;
}

void KensakuHost::ClearResults() { results_.ClearHits(); }

// Keeps the last decoded text, because a hit is appended and then measured. The reference holds
// only until a different hit is passed.
const QString& KensakuHost::EntryText(const mizutori::HitRecord& hit) {
  if (hit.Entry != lastEntry_ || hit.PathEnd != lastPathEnd_ || lastText_.isNull()) {
    lastEntry_ = hit.Entry;
    lastPathEnd_ = hit.PathEnd;
    lastText_ = TfrmKekka::EntryText(hit);
  }
  return lastText_;
}

bool KensakuHost::AppendHit(const mizutori::HitRecord& hit) {
  results_.AddHit(hit, EntryText(hit));
  return true;
}

int KensakuHost::Width(const QString& text) {
  // The list lays its lines out without shaping, so a line is as wide as
  // its characters' advances together; measuring every line whole would
  // cost more than the search itself.
  qreal width = 0;
  for (const QChar c : text) {
    // A surrogate pair is one character in two QChars, which have no widths of their own, so the
    // whole text is measured instead.
    if (c.isSurrogate()) return metrics_.horizontalAdvance(text);
    qreal& advance = advances_[c.unicode()];
    if (advance < 0) advance = metricsF_.horizontalAdvance(c);
    width += advance;
  }
  // Rounding once at the end keeps the fractions: three advances of 7.4 give 22, not 21.
  return qRound(width);
}

std::optional<std::int16_t> KensakuHost::TextWidth(const mizutori::HitRecord& hit) {
  return ClampToInt16(Width(EntryText(hit)));
}

std::optional<std::int16_t> KensakuHost::TextHeight(const mizutori::HitRecord&) {
  return TfrmKekka::kRowHeight;
}

void KensakuHost::ShowResults() {
  ApplyStatus();
  results_.FlushHits();
  if (*search_.Closing) return;
  // Read while the search window is still shown, so the results appear in the same place before it
  // is hidden.
  const QRect outer = mizutori::platform::OuterGeometry(search_.Window);
  mizutori::platform::SetOuterGeometry(&results_, outer.left(), outer.top(), outer.width(),
                                       outer.height());
  results_.MoveListHome();
  results_.setWindowTitle(QStringLiteral("検索結果:") + search_.cbMoji->currentText());
  results_.show();
  results_.raise();
  results_.activateWindow();
  search_.Window->hide();
}
