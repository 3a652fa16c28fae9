#include "ui/platform/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace mizutori::platform {
namespace {

// Asked for each class of an object from the most derived one on: reached
// with "QWidget" only for a widget of no class Qt has a role for itself.
QAccessibleInterface* FrameForPlainWindow(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (!widget->isWindow()) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void UseFrameRoleForWindows() {
  static const bool installed = [] {
    QAccessible::installFactory(&FrameForPlainWindow);
    return true;
  }();
  (void)installed;
}

}  // namespace mizutori::platform
