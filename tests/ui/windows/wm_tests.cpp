// The windows on a real X server under a window manager that frames them:
// every window's outer rectangle on its first and later showings, read back
// from the server, and the active window after an arrangement. Run by the window
// manager stage with Xvfb and openbox; needs the xcb platform.

#include <xcb/xcb.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/forms.h"
#include "core/geometry/placement.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/help/help.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::DoubleClickRow;
using guitest::FormsTest;
using Clock = std::chrono::steady_clock;

xcb_connection_t* Connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root; }

// The window's parent on the server, or nothing once it is gone.
std::optional<xcb_window_t> Parent(xcb_window_t window) {
  xcb_query_tree_reply_t* tree =
      xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr);
  if (!tree) return std::nullopt;
  const xcb_window_t parent = tree->parent;
  std::free(tree);
  return parent;
}

bool Viewable(xcb_window_t window) {
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      Connection(), xcb_get_window_attributes(Connection(), window), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return viewable;
}

// A window's rectangle in root coordinates, its border included.
QRect OnRoot(xcb_window_t window) {
  xcb_get_geometry_reply_t* g =
      xcb_get_geometry_reply(Connection(), xcb_get_geometry(Connection(), window), nullptr);
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      Connection(), xcb_translate_coordinates(Connection(), window, Root(), 0, 0), nullptr);
  QRect rect;
  if (g && t)
    rect = QRect(t->dst_x - g->border_width, t->dst_y - g->border_width,
                 g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  std::free(g);
  std::free(t);
  return rect;
}

// Lets events run until `done` holds or the time (two seconds) has passed.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::seconds(2)) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

// The frame window the window manager put the window in: the root's child
// that holds it. Waits until the window is framed and on the screen.
xcb_window_t FrameWindow(QWidget* window) {
  const auto client = xcb_window_t(window->winId());
  xcb_window_t frame = client;
  WaitFor([&] {
    if (!Viewable(client)) return false;
    frame = client;
    for (std::optional<xcb_window_t> parent = Parent(frame); parent && *parent != Root();
         parent = Parent(frame))
      frame = *parent;
    return frame != client;
  });
  return frame;
}

// The outer rectangle of a window as the server has it, as soon as it is
// first framed and on the screen: no later correction counts.
QRect ServerOuter(QWidget* window) { return OnRoot(FrameWindow(window)); }

// The outer rectangle once the window manager has carried out a request:
// waits until it is `expected` or the time is up.
QRect ServerOuterBecomes(QWidget* window, const QRect& expected) {
  QRect outer;
  WaitFor([&] { return (outer = ServerOuter(window)) == expected; });
  return outer;
}

QRect ServerClient(QWidget* window) { return OnRoot(xcb_window_t(window->winId())); }

xcb_window_t ActiveWindow() {
  const char name[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 0, sizeof name - 1, name), nullptr);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, Root(), atom->atom, XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  xcb_window_t active = XCB_WINDOW_NONE;
  if (reply && xcb_get_property_value_length(reply) == 4)
    active = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  std::free(atom);
  return active;
}

xcb_atom_t Intern(const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      Connection(), xcb_intern_atom(Connection(), 0, std::uint16_t(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Asks the window manager to make the window an icon, as a pager or a
// window menu does: WM_CHANGE_STATE with IconicState, sent to the root.
void Iconify(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Intern("WM_CHANGE_STATE");
  message.data.data32[0] = 3;  // IconicState
  xcb_send_event(Connection(), 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(Connection());
}

// The ICCCM state the window manager gave the window: 1 normal, 3 iconic.
std::uint32_t WmState(xcb_window_t window) {
  const xcb_atom_t wmState = Intern("WM_STATE");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      Connection(), xcb_get_property(Connection(), 0, window, wmState, wmState, 0, 2), nullptr);
  std::uint32_t state = 0;
  if (reply && xcb_get_property_value_length(reply) >= 4)
    state = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return state;
}

// Records that a window was minimized, however briefly.
class MinimizedSeen : public QObject {
 public:
  explicit MinimizedSeen(QWidget* window) : window_(window) { window->installEventFilter(this); }
  ~MinimizedSeen() override { window_->removeEventFilter(this); }
  bool seen = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::WindowStateChange && window_->isMinimized())
      seen = true;
    return false;
  }

 private:
  QWidget* window_;
};

QSize Screen() { return mizutori::platform::ScreenSize(); }

QRect CentredOnScreen(const QSize& outer) {
  return {mizutori::CentredStart(0, Screen().width(), outer.width()),
          mizutori::CentredStart(0, Screen().height(), outer.height()), outer.width(),
          outer.height()};
}

// A picture of the whole screen, frames included, for a person to look at.
void Screenshot(const char* name) {
  const QByteArray dir = qgetenv("MIZUTORI_SHOTS");
  if (dir.isEmpty()) return;
  // Painted first: the server shows what lay there before until then.
  const auto until = Clock::now() + std::chrono::milliseconds(300);
  WaitFor([&] { return Clock::now() > until; });
  QDir().mkpath(QString::fromLocal8Bit(dir));
  const QString file = QStringLiteral("%1/%2-%3x%4.png")
                           .arg(QString::fromLocal8Bit(dir), QLatin1String(name))
                           .arg(Screen().width())
                           .arg(Screen().height());
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

TfrmBrowse* OpenBrowseWindow() {
  DoubleClickRow(0);
  return frmKensaku->BrowseWindows().back();
}

// Runs `inside` while the modal window the click opens is up, then closes it.
QRect WhileModal(QAbstractButton* button, const std::function<QRect(QWidget*)>& inside,
                 QRect* expected, const std::function<QRect(QWidget*)>& expect) {
  QRect actual;
  QTimer::singleShot(0, qApp, [&] {
    QWidget* modal = nullptr;
    WaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
    if (!modal) return;
    actual = inside(modal);
    *expected = expect(modal);
    Screenshot(modal == frmHelp ? "help" : "messagebox");
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
  });
  button->click();
  return actual;
}

class WindowManagerTest : public FormsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FormsTest::SetUp();
  }
  void OpenResults() {
    tree.Write("a.txt", "needle\r\n");
    Search(QStringLiteral("needle"), tree.Root());
    ASSERT_TRUE(frmKekka->isVisible());
    Settle();
  }
};

TEST_F(WindowManagerTest, FirstShowingsStandWhereTheDesignPutsThem) {
  const QSize screen = Screen();
  const QRect quarter(0, 0, screen.width() / 2, screen.height() / 2);
  QRect searchOuter;
  std::vector<TfrmBrowse*> browse;
  struct Case {
    const char* name;
    // Shows the window; returns its outer rectangle read back from the
    // server, and sets what it should be.
    std::function<QRect(QRect& expected)> show;
  };
  const Case cases[] = {
      // First, before any window of the fixed kind has been framed.
      {"messagebox",
       [&](QRect& expected) {
         mizutori::platform::SetMessageHook(nullptr);
         frmKensaku->cbMoji->setEditText(QString());
         const QRect actual = WhileModal(
             frmKensaku->BitBtnKensaku, [](QWidget* box) { return ServerOuter(box); }, &expected,
             [](QWidget* box) { return CentredOnScreen(ServerOuter(box).size()); });
         EXPECT_TRUE(actual.isValid()) << "no message box came up";
         mizutori::platform::SetMessageHook(
             [&](const QString&, const QString& text, bool) { messages.append(text); });
         return actual;
       }},
      {"search",
       [&](QRect& expected) {
         searchOuter = ServerOuter(frmKensaku);
         EXPECT_EQ(ServerClient(frmKensaku).size(), QSize(424, 378));
         expected = CentredOnScreen(searchOuter.size());
         return searchOuter;
       }},
      {"results",
       [&](QRect& expected) {
         // Moved and resized first, so that taking its place means something.
         mizutori::platform::SetOuterGeometry(frmKensaku, 37, 41, 470, 420);
         expected = ServerOuterBecomes(frmKensaku, QRect(37, 41, 470, 420));
         OpenResults();
         return ServerOuter(frmKekka);
       }},
      {"browse",
       [&](QRect& expected) {
         browse.push_back(OpenBrowseWindow());
         expected = quarter;
         return ServerOuter(browse.back());
       }},
      {"browse-second",
       [&](QRect& expected) {
         browse.push_back(OpenBrowseWindow());
         expected = quarter;
         return ServerOuter(browse.back());
       }},
      {"cascade-first",
       [&](QRect& expected) {
         frmKensaku->Timer1Timer();
         // The buried window's button: the other one must end in front.
         QTest::mouseClick(browse[0]->SpeedButtonCascade, Qt::LeftButton);
         expected = quarter;
         return ServerOuterBecomes(browse[0], expected);
       }},
      {"cascade-second",
       [&](QRect& expected) {
         expected = quarter.translated(30, 30);
         return ServerOuterBecomes(browse[1], expected);
       }},
      {"help",
       [&](QRect& expected) {
         frmKekka->close();
         const QRect search = ServerOuterBecomes(frmKensaku, QRect(37, 41, 470, 420));
         return WhileModal(
             frmKensaku->BitBtnHelp, [](QWidget* help) { return ServerOuter(help); }, &expected,
             [&](QWidget* help) {
               EXPECT_EQ(ServerClient(help).size(), QSize(258, 199));
               const QSize outer = ServerOuter(help).size();
               return QRect(mizutori::CentredStart(search.left(), search.width(), outer.width()),
                            mizutori::CentredStart(search.top(), search.height(), outer.height()),
                            outer.width(), outer.height());
             });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QRect expected;
    const QRect actual = c.show(expected);
    EXPECT_EQ(actual, expected);
    if (std::string(c.name) != "help" && std::string(c.name) != "messagebox") Screenshot(c.name);
  }
}

// Every later showing stands where the first one did: a window manager
// that withdraws a window may leave a frame of nothing on it, which must not
// count for its next showing.
TEST_F(WindowManagerTest, LaterShowingsStandWhereTheDesignPutsThem) {
  const bool large = Screen() == QSize(1024, 768);
  ASSERT_TRUE(large || Screen() == QSize(640, 480)) << "the stage runs two screen sizes";
  const QRect searchPlace(37, 41, 470, 420);
  mizutori::platform::SetOuterGeometry(frmKensaku, 37, 41, 470, 420);
  ASSERT_EQ(ServerOuterBecomes(frmKensaku, searchPlace), searchPlace);
  tree.Write("a.txt", "needle\r\n");
  int searches = 0;
  // Closes the results window and searches again until `count` searches ran.
  const auto searchUpTo = [&](int count) {
    while (searches < count) {
      if (frmKekka->isVisible()) {
        frmKekka->close();
        ServerOuter(frmKensaku);
      }
      Search(QStringLiteral("needle"), tree.Root());
      ++searches;
      EXPECT_TRUE(frmKekka->isVisible()) << "search " << searches;
      if (searches < count) ServerOuter(frmKekka);
    }
    return ServerOuter(frmKekka);
  };
  const auto modal = [&](QAbstractButton* button) {
    QRect unused;
    return WhileModal(
        button, [](QWidget* window) { return ServerOuter(window); }, &unused,
        [](QWidget*) { return QRect(); });
  };
  std::vector<TfrmBrowse*> browse;
  struct Case {
    const char* name;
    std::function<QRect()> show;
    QRect at1024x768;
    QRect at640x480;
  };
  const Case cases[] = {
      {"results-first", [&] { return searchUpTo(1); }, searchPlace, searchPlace},
      {"results-second", [&] { return searchUpTo(2); }, searchPlace, searchPlace},
      {"results-tenth", [&] { return searchUpTo(10); }, searchPlace, searchPlace},
      {"browse-first",
       [&] {
         browse.push_back(OpenBrowseWindow());
         return ServerOuter(browse.back());
       },
       QRect(0, 0, 512, 384), QRect(0, 0, 320, 240)},
      {"browse-after-others-closed",
       [&] {
         browse.push_back(OpenBrowseWindow());
         ServerOuter(browse.back());
         for (TfrmBrowse* window : browse) window->close();
         WaitFor([&] { return !Viewable(xcb_window_t(browse[0]->winId())); });
         browse.push_back(OpenBrowseWindow());
         return ServerOuter(browse.back());
       },
       QRect(0, 0, 512, 384), QRect(0, 0, 320, 240)},
      // openbox gives a window of fixed size 1-pixel sides and a 23-pixel
      // title bar: the help window's 258 x 199 becomes 260 x 222, centred
      // over the search window; the message box comes to 213 x 99, centred
      // on the screen.
      {"help-first",
       [&] {
         frmKekka->close();
         ServerOuterBecomes(frmKensaku, searchPlace);
         return modal(frmKensaku->BitBtnHelp);
       },
       QRect(142, 140, 260, 222), QRect(142, 140, 260, 222)},
      {"help-second", [&] { return modal(frmKensaku->BitBtnHelp); }, QRect(142, 140, 260, 222),
       QRect(142, 140, 260, 222)},
      {"messagebox-after-other-windows",
       [&] {
         mizutori::platform::SetMessageHook(nullptr);
         frmKensaku->cbMoji->setEditText(QString());
         const QRect actual = modal(frmKensaku->BitBtnKensaku);
         mizutori::platform::SetMessageHook(
             [&](const QString&, const QString& text, bool) { messages.append(text); });
         return actual;
       },
       QRect(405, 334, 213, 99), QRect(213, 190, 213, 99)},
      {"messagebox-second",
       [&] {
         mizutori::platform::SetMessageHook(nullptr);
         const QRect actual = modal(frmKensaku->BitBtnKensaku);
         mizutori::platform::SetMessageHook(
             [&](const QString&, const QString& text, bool) { messages.append(text); });
         return actual;
       },
       QRect(405, 334, 213, 99), QRect(213, 190, 213, 99)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.show(), large ? c.at1024x768 : c.at640x480);
    if (!std::string(c.name).starts_with("help") && !std::string(c.name).starts_with("message"))
      Screenshot(c.name);
  }
}

// Guards a fault: openbox minimizes the modal help window, whose hints offer
// no such button, and the search window it holds had nothing on the screen
// to bring it back by until the text ran out.
TEST_F(WindowManagerTest, TheModalHelpWindowMinimizedComesBack) {
  bool minimized = false;
  bool back = false;
  QTimer::singleShot(0, qApp, [&] {
    WaitFor([&] { return QApplication::activeModalWidget() == frmHelp; });
    if (QApplication::activeModalWidget() != frmHelp) return;
    const auto client = xcb_window_t(frmHelp->winId());
    FrameWindow(frmHelp);
    MinimizedSeen seen(frmHelp);
    // Asked again should the window manager still be taking the window on
    // as it came: it passes over a request made too early.
    for (int tries = 0; tries < 10 && !minimized; ++tries) {
      Iconify(client);
      minimized = WaitFor([&] { return seen.seen; }, std::chrono::milliseconds(200));
    }
    back = WaitFor([&] {
      return WmState(client) == 1 && Viewable(client) && !frmHelp->isMinimized() &&
             QApplication::activeModalWidget() == frmHelp;
    });
    Screenshot("help-back-from-icon");
    EXPECT_TRUE(frmHelp->Running()) << "the text stopped";
    frmHelp->done(0);
  });
  frmKensaku->BitBtnHelp->click();
  EXPECT_TRUE(minimized) << "the window manager did not minimize the window";
  EXPECT_TRUE(back) << "the help window stayed an icon";
}

TEST_F(WindowManagerTest, TheWindowInFrontIsActiveAfterEveryArrangement) {
  OpenResults();
  std::vector<TfrmBrowse*> windows = {OpenBrowseWindow(), OpenBrowseWindow(), OpenBrowseWindow()};
  // On the screen, each having been activated as it came up.
  for (TfrmBrowse* window : windows) FrameWindow(window);
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == windows[2]; }));
  frmKensaku->Timer1Timer();
  const struct {
    const char* name;
    QToolButton* TfrmBrowse::*button;
  } arrangements[] = {
      {"cascade", &TfrmBrowse::SpeedButtonCascade},
      {"vertical tile", &TfrmBrowse::SpeedButtonTileV},
      {"horizontal tile", &TfrmBrowse::SpeedButtonTileH},
  };
  for (const auto& arrangement : arrangements) {
    SCOPED_TRACE(arrangement.name);
    // Pressed in the oldest window; the newest is placed last.
    windows[0]->raise();
    windows[0]->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == windows[0]; }))
        << "the window manager did not let the oldest window be activated";
    QTest::mouseClick(windows[0]->*arrangement.button, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == xcb_window_t(windows[2]->winId()); }));
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == windows[2]; }));
  }
}

TEST_F(WindowManagerTest, FourteenTiledWindowsTakeTheDesignedSizes) {
  OpenResults();
  std::vector<TfrmBrowse*> windows;
  for (int i = 0; i < 14; ++i) windows.push_back(OpenBrowseWindow());
  frmKensaku->Timer1Timer();
  const QSize screen = Screen();
  QTest::mouseClick(windows[0]->SpeedButtonTileV, Qt::LeftButton);
  const int h = screen.height() / 14;
  for (int i = 0; i < 14; ++i) {
    const QRect expected(0, i * h, screen.width(), h);
    EXPECT_EQ(ServerOuterBecomes(windows[i], expected), expected) << "vertical, window " << i;
  }
  Screenshot("tile-vertical-14");
  QTest::mouseClick(windows[0]->SpeedButtonTileH, Qt::LeftButton);
  const int w = screen.width() / 14;
  for (int i = 0; i < 14; ++i) {
    const QRect expected(i * w, 0, w, screen.height());
    EXPECT_EQ(ServerOuterBecomes(windows[i], expected), expected) << "horizontal, window " << i;
  }
  Screenshot("tile-horizontal-14");
}

TEST_F(WindowManagerTest, AMaximizedWindowIsArrangedAsANormalOne) {
  OpenResults();
  TfrmBrowse* normal = OpenBrowseWindow();
  TfrmBrowse* maximized = OpenBrowseWindow();
  FrameWindow(maximized);
  maximized->showMaximized();
  ASSERT_TRUE(WaitFor([&] { return ServerOuter(maximized).size() == Screen(); }));
  // As with a user's click, the program has taken in the window manager's
  // answer before the arrangement, not only the server.
  ASSERT_TRUE(
      WaitFor([&] { return maximized->geometry() == OnRoot(xcb_window_t(maximized->winId())); }));
  frmKensaku->Timer1Timer();
  QTest::mouseClick(normal->SpeedButtonCascade, Qt::LeftButton);
  // X11 has no maximized window elsewhere than over the screen: it is made
  // normal, and then stands exactly where the others would.
  const QRect expected(30, 30, Screen().width() / 2, Screen().height() / 2);
  EXPECT_EQ(ServerOuterBecomes(maximized, expected), expected);
  EXPECT_FALSE(maximized->isMaximized());
}

// A window manager that cannot tell a frame ahead of time: the windows are
// placed by a guess and moved once framed, before they are painted. Run in a
// process of its own, so that no frame has been seen before.
class WithoutFramesAhead : public WindowManagerTest {
 protected:
  void SetUp() override {
    supported_ = Atom("_NET_SUPPORTED");
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        Connection(), xcb_get_property(Connection(), 0, Root(), supported_, XCB_ATOM_ATOM, 0, 4096),
        nullptr);
    ASSERT_NE(reply, nullptr);
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    saved_.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    std::free(reply);
    std::vector<xcb_atom_t> without;
    for (xcb_atom_t atom : saved_)
      if (atom != Atom("_NET_REQUEST_FRAME_EXTENTS")) without.push_back(atom);
    Replace(without);
    WindowManagerTest::SetUp();
  }
  void TearDown() override {
    WindowManagerTest::TearDown();
    Replace(saved_);
  }

 private:
  static xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, std::uint16_t(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }
  void Replace(const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, Root(), supported_, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    xcb_flush(Connection());
  }

  xcb_atom_t supported_ = XCB_ATOM_NONE;
  std::vector<xcb_atom_t> saved_;
};

TEST_F(WithoutFramesAhead, FirstWindowsAreMovedOnceFramed) {
  const QRect search = ServerOuter(frmKensaku);
  const QRect centred = CentredOnScreen(search.size());
  EXPECT_EQ(ServerOuterBecomes(frmKensaku, centred), centred);
  // The first window of the fixed kind.
  QRect expected;
  const QRect help = WhileModal(
      frmKensaku->BitBtnHelp,
      [&](QWidget* window) {
        const QSize outer = ServerOuter(window).size();
        expected = QRect(mizutori::CentredStart(centred.left(), centred.width(), outer.width()),
                         mizutori::CentredStart(centred.top(), centred.height(), outer.height()),
                         outer.width(), outer.height());
        return ServerOuterBecomes(window, expected);
      },
      &expected, [&](QWidget*) { return expected; });
  EXPECT_EQ(help, expected);
  // Later windows of a kind seen before are right from the start.
  OpenResults();
  const QRect quarter(0, 0, Screen().width() / 2, Screen().height() / 2);
  EXPECT_EQ(ServerOuter(OpenBrowseWindow()), quarter);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
