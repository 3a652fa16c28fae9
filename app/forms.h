#pragma once
// The program's three windows, created at start-up and kept until it ends.

class TfrmKensaku;
class TfrmKekka;
class TfrmHelp;

extern TfrmKensaku* frmKensaku;
extern TfrmKekka* frmKekka;
extern TfrmHelp* frmHelp;

namespace mizutori::app {

// Creates the search, results and help windows, in that order; the last two
// hidden.
void CreateForms();
// Destroys every window, the browse windows owned by the search window
// included.
void DestroyForms();

}  // namespace mizutori::app
