/*
 * Builds and tears down the windows behind three global pointers, which are null before
 * CreateForms() and after DestroyForms().
 */
#include "app/forms.h"

#include "ui/help/help.h"
#include "ui/platform/process.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

TfrmKensaku* frmKensaku = nullptr;
TfrmKekka* frmKekka = nullptr;
TfrmHelp* frmHelp = nullptr;

namespace mizutori::app {

void CreateForms() {
  mizutori::platform::LimitDrawingThreads();
  frmKensaku = new TfrmKensaku;
  frmKekka = new TfrmKekka(*frmKensaku);
  frmHelp = new TfrmHelp;
  frmKensaku->SetPartners(frmKekka, frmHelp);
}

void DestroyForms() {
  // Clears the search window's partners first, since both are deleted before it.
  if (frmKensaku) frmKensaku->SetPartners(nullptr, nullptr);
  delete frmHelp;
  frmHelp = nullptr;
  delete frmKekka;
  frmKekka = nullptr;
  delete frmKensaku;
  frmKensaku = nullptr;
}

}  // namespace mizutori::app
