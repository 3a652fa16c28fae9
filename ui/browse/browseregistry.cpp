#include "ui/browse/browseregistry.h"

#include <QTimer>
#include <algorithm>

#include "ui/platform/process.h"

void BrowseRegistry::Insert(std::unique_ptr<QWidget> component) {
  components_.push_back(std::move(component));
}

TfrmBrowse* BrowseRegistry::Create(BrowseOwner& owner) {
  auto window = std::make_unique<TfrmBrowse>(owner);
  TfrmBrowse* created = window.get();
  Insert(std::move(window));
  return created;
}

std::vector<TfrmBrowse*> BrowseRegistry::Windows() const {
  std::vector<TfrmBrowse*> windows;
  for (const std::unique_ptr<QWidget>& component : components_) {
    if (auto* browse = qobject_cast<TfrmBrowse*>(component.get())) windows.push_back(browse);
  }
  return windows;
}

void BrowseRegistry::Release(TfrmBrowse* window, QObject* context) {
  const auto found = std::find_if(
      components_.begin(), components_.end(),
      [window](const std::unique_ptr<QWidget>& component) { return component.get() == window; });
  if (found == components_.end()) return;
  std::unique_ptr<QWidget> released = std::move(*found);
  components_.erase(found);
  // What the window held goes back to the system once it is gone (its
  // children go after the signal), so that window after window the program
  // stays its size.
  QObject::connect(released.get(), &QObject::destroyed, context,
                   [] { QTimer::singleShot(0, &mizutori::platform::ReturnFreedMemory); });
  released_.Add(std::move(released));
}
