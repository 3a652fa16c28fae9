// What the program decides before Qt starts: the folder its command line
// names, and whether there is a display to show windows on.

#include "app/startup.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "app/qtstart.h"

namespace {

TEST(StartPath, RelativePathsAreMadeAbsolute) {
  struct Case {
    const char* argument;
    const char* expected;
  };
  const Case cases[] = {
      // Was reported as "some/missing", without the folder it was tried in.
      {"some/missing", "/home/yuki/some/missing"},
      {"docs", "/home/yuki/docs"},
      {"./docs", "/home/yuki/./docs"},
      {"../other", "/home/yuki/../other"},
      {"ドキュメント", "/home/yuki/ドキュメント"},
      {"/srv/data", "/srv/data"},
      {"file:///srv/with%20space", "file:///srv/with%20space"},
      {"FILE:relative", "FILE:relative"},
      {"https://example.org/", "https://example.org/"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mizutori::app::StartPath(QString::fromUtf8(c.argument), QStringLiteral("/home/yuki")),
              QString::fromUtf8(c.expected))
        << c.argument;
  }
  EXPECT_EQ(mizutori::app::StartPath(QStringLiteral("docs"), QStringLiteral("/")),
            QStringLiteral("/docs"));
}

TEST(DesktopSession, NeedsADisplayUnlessThePlatformIsNamed) {
  struct Case {
    std::map<std::string, QByteArray> env;
    bool x11Opens;  // what the X11 display named does
    bool available;
    std::vector<QByteArray> x11Tried;
  };
  const Case cases[] = {
      // Was Qt's abort: nothing named at all.
      {{}, true, false, {}},
      {{{"DISPLAY", ""}}, true, false, {}},
      {{{"DISPLAY", ":0"}}, true, true, {":0"}},
      // Was Qt's abort: a display named that does not open.
      {{{"DISPLAY", ":999"}}, false, false, {":999"}},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, true, {}},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, false, true, {}},
      {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":999"}}, false, false, {":999"}},
      // The user's platform is Qt's to try, offscreen for one.
      {{{"QT_QPA_PLATFORM", "offscreen"}}, false, true, {}},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":999"}}, false, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<QByteArray> tried;
    const bool available = mizutori::app::DesktopSessionAvailable(
        [&c](const char* name) {
          const auto found = c.env.find(name);
          return found == c.env.end() ? QByteArray() : found->second;
        },
        [&](const QByteArray& display) {
          tried.push_back(display);
          return c.x11Opens;
        });
    const std::string shown = testing::PrintToString(c.env);
    EXPECT_EQ(available, c.available) << shown;
    EXPECT_EQ(tried, c.x11Tried) << shown;
  }
}

}  // namespace
