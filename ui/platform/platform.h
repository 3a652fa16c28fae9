#pragma once
// The program's dealings with the desktop, in one place: message boxes, the
// general error report, event pumping, fonts, screen and outer window
// geometry, and the encodings at the window edge.

#include <QAbstractItemView>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace mizutori::platform {

// The executable's file name as the system reports it ("mizutori").
QString ExecutableName();
// The application's title: the file name without directory and extension,
// its first character unchanged and the rest in lower case.
QString ApplicationTitle();

// The program's message box: the text ("\r\n" is a line break), one "OK"
// button, no icon, centred on the screen, titled with ExecutableName().
// Returns once the box is dismissed.
void ShowMessage(const QString& text);
// The same for a byte text of the program: UTF-8 words with file-system
// path bytes.
void ShowMessageBytes(std::string_view text);

// The report for a failure that no handler caught: the failure's message
// followed by "。", the application's title, a stop icon, one OK button.
void ShowGeneralError(const QString& message);

// Runs an event handler; a failure it throws ends the handler and goes to
// the general error report, and the program goes on with the next event.
void RunHandler(const std::function<void()>& handler);

// A window's handler method as a slot that runs through RunHandler.
template <typename Window>
auto Handler(Window* window, void (Window::*handler)()) {
  return [window, handler] { RunHandler([window, handler] { (window->*handler)(); }); };
}

// Tests answer message boxes here instead of on the screen: while a hook is
// set, every box calls it (title, text, true for the general error report)
// and returns at once.
using MessageHook =
    std::function<void(const QString& title, const QString& text, bool generalError)>;
void SetMessageHook(MessageHook hook);

// Whether a time has passed since it was last restarted, told to within a
// few milliseconds by a clock that costs next to nothing to read: asked for
// every file of a search. Due at once before the first restart.
class Interval {
 public:
  explicit Interval(std::chrono::milliseconds interval) : interval_(interval) {}
  bool Due() const;
  void Restart();

 private:
  std::chrono::nanoseconds interval_;
  std::chrono::nanoseconds last_{std::chrono::nanoseconds::min() / 2};
};

// Lets pending window events run, at most once every `interval`, so that a
// search is not slowed down by repainting. Due() costs one clock read.
class EventPump {
 public:
  explicit EventPump(std::chrono::milliseconds interval = std::chrono::milliseconds(20))
      : interval_(interval) {}
  // True when the interval has passed since the last pump.
  bool Due() const { return interval_.Due(); }
  // Lets the pending events run and starts the next interval.
  void PumpNow();

 private:
  Interval interval_;
};

// Fonts by the names the window designs use. Sizes are pixel heights of the
// characters. "System": a Japanese-capable sans face.
QFont SystemFont(int pixelHeight, bool bold = false, bool italic = false);
// "Times New Roman": Liberation Serif.
QFont TimesFont(int pixelHeight, bool bold = false, bool italic = false);
// "ＭＳ ゴシック": a Japanese gothic face.
QFont GothicFont(int pixelHeight, bool bold = false, bool italic = false);

// Every row of the view is `height` pixels high, whatever its font.
void SetRowHeight(QAbstractItemView* view, int height);

// The screen's width and height in pixels.
QSize ScreenSize();
// Outer (frame included) geometry of a top-level window, shown or not: the
// frame of a window not shown yet is the one the window manager will give it.
QRect OuterGeometry(QWidget* window);
// Places a top-level window by its outer geometry, exactly also before its
// first showing. A maximized window leaves that state to take the place:
// under X11 a window cannot be maximized and elsewhere at once.
void SetOuterGeometry(QWidget* window, int left, int top, int width, int height);
void SetOuterPosition(QWidget* window, int left, int top);
// Places a top-level window whose outer position follows from its outer
// size (centring it, say): `where` is asked again should the frame turn out
// other than it looked before the window was framed.
void SetOuterPosition(QWidget* window, const std::function<QPoint(const QSize& outer)>& where);

// Encodings at the window edge. DecodeFileName is a file name or path as
// shown (code page 932 names decoded): to be read, not to open the file by.
QString DecodeFileName(std::string_view bytes);
std::string EncodeFileName(const QString& name);
QString DecodeCp932(std::string_view bytes);

}  // namespace mizutori::platform
