#pragma once
// What the search window's 100 ms tick does to the browse windows' buttons.

#include <vector>

class TfrmBrowse;

// Over all browse windows in creation order, hidden ones included: copy is
// enabled where the view has a selection, paste where the clipboard holds
// text, and the three arrangement buttons of every window exactly when at
// least two windows are arrangeable.
void UpdateBrowseButtons(const std::vector<TfrmBrowse*>& windows);
