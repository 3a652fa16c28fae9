#include "ui/platform/frameextents.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#if MIZUTORI_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace mizutori::platform {
namespace {

// A fixed-size window loses its resize handle with most window managers, so
// the two kinds are remembered apart.
QMargins& Learned(const QWidget* window) {
  static QMargins resizable;
  static QMargins fixed;
  return window->minimumSize() == window->maximumSize() ? fixed : resizable;
}

// The frame each window was last known to have, or to be given, as a normal
// window: asking the window manager again each time it is shown costs more
// than the rest of showing it.
constexpr char kOwnFrame[] = "mizutoriFrameExtents";

QMargins Learn(QWidget* window, const QMargins& margins) {
  // A maximized window's frame may lack its borders: no guide for others.
  if (!(window->windowState() & kFillsScreen)) {
    Learned(window) = margins;
    window->setProperty(kOwnFrame, QVariant::fromValue(margins));
  }
  return margins;
}

#if MIZUTORI_HAVE_XCB

class X11 {
 public:
  static const X11* Get() {
    static const std::optional<X11> x11 = Open();
    return x11 ? &*x11 : nullptr;
  }

  // The window manager's record of the window's frame, if it keeps one.
  std::optional<QMargins> ReadExtents(xcb_window_t window) const {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection_, 0, window, extents_, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    std::optional<QMargins> margins;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      // left, right, top, bottom
      margins = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return margins;
  }

  // Asks the window manager for the frame it will give a window that is not
  // mapped yet, and waits a little for the answer. No events are handled
  // meanwhile: this runs in the middle of handlers.
  std::optional<QMargins> RequestExtents(xcb_window_t window) const {
    if (!Supports(request_)) return std::nullopt;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request_;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<QMargins> margins = ReadExtents(window)) return margins;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
  }

 private:
  static std::optional<X11> Open() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = native ? native->connection() : nullptr;
    if (!connection) return std::nullopt;
    X11 x11;
    x11.connection_ = connection;
    x11.root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    x11.extents_ = x11.Atom("_NET_FRAME_EXTENTS");
    x11.request_ = x11.Atom("_NET_REQUEST_FRAME_EXTENTS");
    x11.supported_ = x11.Atom("_NET_SUPPORTED");
    return x11;
  }

  xcb_atom_t Atom(const char* name) const {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  // Whether the running window manager lists the atom as supported; asked
  // each time, since window managers come and go.
  bool Supports(xcb_atom_t atom) const {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection_, 0, root_, supported_, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
      const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      const int count = xcb_get_property_value_length(reply) / 4;
      for (int i = 0; i < count && !found; ++i) found = atoms[i] == atom;
    }
    std::free(reply);
    return found;
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t extents_ = XCB_ATOM_NONE;
  xcb_atom_t request_ = XCB_ATOM_NONE;
  xcb_atom_t supported_ = XCB_ATOM_NONE;
};

#endif

}  // namespace

QMargins FrameExtents(QWidget* window, bool* known) {
  if (known) *known = true;
  if (!window || !window->isWindow()) return {};
  const auto id = window->winId();
#if MIZUTORI_HAVE_XCB
  if (const X11* x11 = X11::Get()) {
    // Kept up to date by the window manager as the frame changes (a
    // maximized window may lose its borders); Qt reads it only once. A
    // window manager that withdraws a window may leave a frame of nothing
    // on it, which says nothing about its next showing.
    if (std::optional<QMargins> margins = x11->ReadExtents(xcb_window_t(id));
        margins && (Mapped(window) || !margins->isNull() || !window->property(kOwnFrame).isValid()))
      return Learn(window, *margins);
  }
#endif
  // A window placed before gets the same frame again.
  if (!Mapped(window) && window->property(kOwnFrame).isValid())
    return window->property(kOwnFrame).value<QMargins>();
  // Qt knows the frame of a window the window system has framed (and that of
  // an off-screen one from its creation).
  if (window->windowHandle()) {
    const QMargins margins = window->windowHandle()->frameMargins();
    if (!margins.isNull()) return Learn(window, margins);
  }
#if MIZUTORI_HAVE_XCB
  // Never framed yet: the window manager tells what it will be.
  if (const X11* x11 = X11::Get(); x11 && !Mapped(window)) {
    if (std::optional<QMargins> margins = x11->RequestExtents(xcb_window_t(id)))
      return Learn(window, *margins);
  }
#else
  (void)id;
#endif
  if (known) *known = false;
  return Learned(window);
}

bool Mapped(const QWidget* window) {
  return window->isVisible() && window->windowHandle() && window->windowHandle()->isVisible();
}

QMargins NormalFrameExtents(QWidget* window) {
  if (!window || !window->isWindow()) return {};
  if (!(window->windowState() & kFillsScreen)) return FrameExtents(window);
  return Learned(window);
}

}  // namespace mizutori::platform
