#include "app/forms.h"

#include "help/help.h"
#include "results/kekka.h"
#include "search/kensaku.h"

TfrmKensaku* frmKensaku = nullptr;
TfrmKekka* frmKekka = nullptr;
TfrmHelp* frmHelp = nullptr;

namespace mizutori::app {

void CreateForms() {
  frmKensaku = new TfrmKensaku;
  frmKekka = new TfrmKekka(*frmKensaku);
  frmHelp = new TfrmHelp;
  frmKensaku->SetPartners(frmKekka, frmHelp);
}

void DestroyForms() {
  if (frmKensaku) frmKensaku->SetPartners(nullptr, nullptr);
  delete frmHelp;
  frmHelp = nullptr;
  delete frmKekka;
  frmKekka = nullptr;
  delete frmKensaku;
  frmKensaku = nullptr;
}

}  // namespace mizutori::app
