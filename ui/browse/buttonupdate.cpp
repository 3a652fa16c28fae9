#include "ui/browse/buttonupdate.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/browse/browse.h"

namespace {

bool ClipboardHoldsText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  return data && data->hasText();
}

}  // namespace

void UpdateBrowseButtons(const std::vector<TfrmBrowse*>& windows) {
  // Asking the clipboard may cost a trip to the window system, ten times a
  // second, searches included: only when there are buttons to set.
  if (windows.empty()) return;
  const bool text = ClipboardHoldsText();
  int arrangeable = 0;
  for (TfrmBrowse* window : windows) {
    if (!window) continue;
    window->SpeedButtonCopy->setEnabled(window->Memo1->textCursor().hasSelection());
    window->SpeedButtonPaste->setEnabled(text);
    if (window->IsArrangeable()) ++arrangeable;
  }
  const bool arrange = arrangeable >= 2;
  for (TfrmBrowse* window : windows) {
    if (!window) continue;
    window->SpeedButtonCascade->setEnabled(arrange);
    window->SpeedButtonTileV->setEnabled(arrange);
    window->SpeedButtonTileH->setEnabled(arrange);
  }
}
