#pragma once
// The browse windows a window owns: made, listed and given up here, each
// destroyed once it is closed or with the owner.

#include <QWidget>
#include <memory>
#include <vector>

#include "ui/browse/browse.h"

class BrowseRegistry {
 public:
  BrowseRegistry() = default;
  BrowseRegistry(const BrowseRegistry&) = delete;
  BrowseRegistry& operator=(const BrowseRegistry&) = delete;
  ~BrowseRegistry() { Clear(); }

  // Owned top-level windows, the browse windows among them, in creation
  // order. They have no QWidget parent, so that they are not kept in front
  // of the owner's window.
  void Insert(std::unique_ptr<QWidget> component);
  // A new browse window of `owner`, not yet shown, owned from now on.
  TfrmBrowse* Create(BrowseOwner& owner);
  // Every owned browse window, in creation order, hidden ones too.
  std::vector<TfrmBrowse*> Windows() const;
  // `window` leaves the list now and is destroyed once the handler that
  // gave it up is over; what it held goes back to the system then. Does
  // nothing for a window not owned here. `context` is the owner's window,
  // which the handing back of the memory goes with.
  void Release(TfrmBrowse* window, QObject* context);
  // Destroys every owned window at once.
  void Clear() { components_.clear(); }

 private:
  ReleasedWindows released_;
  std::vector<std::unique_ptr<QWidget>> components_;
};
