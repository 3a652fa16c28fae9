#pragma once
// A double-click on the results list: a new browse window on the selected
// hit, filled, captioned, placed over the top-left quarter of the screen and
// brought to the front.

#include <QString>
#include <functional>
#include <vector>

#include "core/run/session.h"

class TfrmBrowse;

// Creates a browse window that the search window owns (nullptr or
// std::bad_alloc when it cannot).
using BrowseFactory = std::function<TfrmBrowse*()>;

// The whole double-click: `selectedIndex` is the list's selected index (-1
// when none), `hits` the list's entries, `searchBoxText` the search box's
// current text and `caseSensitive` the case option's current state. Every
// message is shown and dismissed before it returns. Returns the new window
// once shown; nullptr when none could be created, or when loading failed and
// the window, never shown, was closed.
TfrmBrowse* OpenExcerpt(const BrowseFactory& createOwnedBrowse, int selectedIndex,
                        const std::vector<mizutori::HitRecord>& hits, const QString& searchBoxText,
                        bool caseSensitive);
