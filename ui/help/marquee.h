#pragma once
// A panel through whose face a list of text lines scrolls upward (or
// downward) like closing credits, and which says when the last line has
// left the view.
//
// Every line is drawn once, at the start of a run, into an off-screen image
// as wide as the control and two control heights taller than the text; a
// tick only moves a row offset into that image by 2 pixels and copies the
// visible block onto the control.

#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/marqueegeometry.h"

class QTimer;

// The look of a panel's bevel.
enum TPanelBevel : std::uint8_t { bvNone = 0, bvLowered = 1, bvRaised = 2 };

class TMarquee : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = std::function<void(TMarquee* sender)>;

  explicit TMarquee(QWidget* owner = nullptr);
  // Ends a run first, so an active run still reports OnDone.
  ~TMarquee() override;

  TMarquee(const TMarquee&) = delete;
  TMarquee& operator=(const TMarquee&) = delete;

  // Starts a run from the beginning of the text. Does nothing while a run is
  // active (running or paused) or when there is no line.
  void Activate();
  // Ends the run: the timer stops, OnDone fires (while Active() is still
  // true), the image is released and the panel's own face comes back. Does
  // nothing when idle, so OnDone fires once per run.
  virtual void Deactivate();
  // Switch the timer only; a paused run keeps its frame and offset.
  void Pause();
  void Resume();

  // Settings; none of them triggers anything by itself. Those the image
  // depends on take effect at the next Activate.
  bool ScrollDown() const { return ScrollDown_; }
  void SetScrollDown(bool value) { ScrollDown_ = value; }
  mizutori::TJustification Justify() const { return Justify_; }
  void SetJustify(mizutori::TJustification value) { Justify_ = value; }
  // Lines as code page 932 bytes; only the first 255 bytes of each are drawn.
  const std::vector<std::string>& Items() const { return Items_; }
  std::vector<std::string>& Items() { return Items_; }
  void SetItems(const std::vector<std::string>& value);
  // Every line as it reads once drawn, one text line each: what a screen
  // reader is given of the panel.
  QString ReadableText() const;
  void SetOnDone(TNotifyEvent handler) { OnDone_ = std::move(handler); }
  void SetOnClick(TNotifyEvent handler) { OnClick_ = std::move(handler); }
  std::uint16_t TimerInterval() const { return TimerInterval_; }
  void SetTimerInterval(std::uint16_t milliseconds) { TimerInterval_ = milliseconds; }

  // The panel's own settings.
  int BevelWidth() const { return BevelWidth_; }
  void SetBevelWidth(int value);
  TPanelBevel BevelOuter() const { return BevelOuter_; }
  void SetBevelOuter(TPanelBevel value);
  TPanelBevel BevelInner() const { return BevelInner_; }
  void SetBevelInner(TPanelBevel value);
  // Background of the panel and of the image.
  QColor Color() const { return Color_; }
  void SetColor(const QColor& value);
  // The text colour (the font's colour).
  QColor FontColor() const { return FontColor_; }
  void SetFontColor(const QColor& value) { FontColor_ = value; }

  // The state of the run.
  bool Active() const { return Active_; }
  std::int16_t Offset() const { return Offset_; }
  std::int16_t LineHeight() const { return LineHeight_; }
  mizutori::Rect16 ViewRect() const { return ViewRect_; }
  mizutori::Rect16 ImageRect() const { return ImageRect_; }
  // The rendered text; null while idle.
  const QImage* Bitmap() const { return Bitmap_.get(); }
  // Whether ticks are wanted; an interval of 0 delivers none even so.
  bool TimerEnabled() const { return TimerEnabled_; }

  // The timer's tick: one Step, then a repaint of the view alone, without
  // erasing, so the moving text does not flicker. Public so that a run can
  // be driven tick by tick without waiting for the clock.
  void TimerTick();

 protected:
  // Renders every line into the image and sets the geometry and the start
  // offset. Reached from Activate only, with at least one line.
  virtual void BuildImage();
  void Step();
  void ComputeLineHeight();
  void ComputeGeometry();
  void InitOffset();
  // Draws line `index` on one line at the top of `rect`, placed by Justify
  // and clipped to it; "&" underlines the next character, "&&" is one "&".
  void DrawLine(const mizutori::Rect16& rect, std::int16_t index);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SetTimerEnabled(bool enabled);
  void PaintPanel(class QPainter& painter) const;

  std::unique_ptr<QImage> Bitmap_;
  mizutori::Rect16 ViewRect_;
  std::vector<std::string> Items_;
  mizutori::TJustification Justify_ = mizutori::tjCenter;
  bool ScrollDown_ = false;
  std::int16_t LineHeight_ = 0;
  std::int16_t Offset_ = 0;
  mizutori::Rect16 ImageRect_;
  QTimer* Timer_ = nullptr;
  bool TimerEnabled_ = false;
  bool Active_ = false;
  TNotifyEvent OnDone_;
  TNotifyEvent OnClick_;
  std::uint16_t TimerInterval_ = 50;

  int BevelWidth_ = 3;
  TPanelBevel BevelOuter_ = bvRaised;
  TPanelBevel BevelInner_ = bvNone;
  QColor Color_;
  QColor FontColor_;
  // The canvas of the image while BuildImage draws the lines.
  class QPainter* Canvas_ = nullptr;
  bool Pressed_ = false;
};
