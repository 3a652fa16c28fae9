#pragma once
// What the search window's 100 ms tick does to the browse windows' buttons.

#include <vector>

class TfrmBrowse;
class TfrmKensaku;

// The browse windows among the search window's components, in creation order.
std::vector<TfrmBrowse*> OwnedBrowseWindows(const TfrmKensaku& owner);

// Over all browse windows in creation order, hidden ones included: copy is
// enabled where the view has a selection, paste where the clipboard holds
// text, and the three arrangement buttons of every window exactly when at
// least two windows are arrangeable.
void UpdateBrowseButtons(const std::vector<TfrmBrowse*>& windows);
