#include "ui/help/help.h"

#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QShowEvent>
#include <algorithm>

#include "core/usage/usagetext.h"
#include "ui/help/helpicon.h"
#include "ui/help/marquee.h"
#include "ui/platform/platform.h"

namespace {

const QString kHintStop = QStringLiteral("Click to stop motion");
const QString kHintRestart = QStringLiteral("Click to restart motion");

QLabel* MakeLabel(QWidget* parent, const QString& text, const QFont& font, int left, int top,
                  int width, int height) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette black = label->palette();
  black.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(black);
  // The designed size, widened where this face's text needs more room.
  const QSize fit = label->sizeHint();
  label->setGeometry(left, top, std::max(width, fit.width()), std::max(height, fit.height()));
  return label;
}

}  // namespace

TfrmHelp::TfrmHelp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Mizutori Help"));
  setFont(mizutori::platform::SystemFont(13));
  setFixedSize(258, 199);
  // Where it stands until the search window centres it over itself.
  move(244, 105);
  setToolTip(kHintStop);
  const QPixmap icon = HelpIconPixmap();
  setWindowIcon(QIcon(icon));

  Marquee1 = new TMarquee(this);
  Marquee1->setObjectName(QStringLiteral("Marquee1"));
  Marquee1->setGeometry(12, 8, 233, 129);
  Marquee1->SetScrollDown(false);
  Marquee1->SetJustify(mizutori::tjCenter);
  Marquee1->SetBevelOuter(bvNone);
  Marquee1->SetBevelWidth(3);
  Marquee1->SetColor(Qt::black);
  // The compact gothic face: the tall line box of the window face would set
  // the credits half again as far apart, and the run would last two minutes.
  Marquee1->setFont(mizutori::platform::GothicFont(15));
  Marquee1->SetFontColor(QColor(192, 192, 192));
  Marquee1->SetTimerInterval(100);
  Marquee1->SetItems(mizutori::UsageText());
  Marquee1->setAccessibleName(QStringLiteral("本ソフトウェアの使い方"));

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setLineWidth(1);
  Bevel1->setGeometry(8, 4, 241, 137);
  // The frame lies around the scroller and must not take its clicks.
  Bevel1->lower();

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(icon);
  Image1->setGeometry(122, 156, icon.width(), icon.height());

  Label1 = MakeLabel(this, QStringLiteral("Mizutori "), mizutori::platform::TimesFont(19, true), 12,
                     152, 117, 23);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label3 = MakeLabel(this, QStringLiteral("Mizutori開発者"),
                     mizutori::platform::GothicFont(13, false, true), 162, 176, 91, 13);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label2 = MakeLabel(this, QStringLiteral("Copyright (C) 2026"), mizutori::platform::TimesFont(13),
                     148, 156, 109, 16);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label4 = MakeLabel(this, QStringLiteral("for Linux"), mizutori::platform::TimesFont(13, true), 48,
                     176, 69, 16);
  Label4->setObjectName(QStringLiteral("Label4"));

  Marquee1->SetOnClick([this](TMarquee* sender) {
    mizutori::platform::RunHandler([this, sender] { Marquee1Click(sender); });
  });
  Marquee1->SetOnDone([this](TMarquee* sender) {
    mizutori::platform::RunHandler([this, sender] { Marquee1Done(sender); });
  });
  // The picture and the labels click like the scroller and show no hint;
  // the bevel takes clicks without a handler of its own.
  for (QWidget* w : {static_cast<QWidget*>(Image1), static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(Label4), static_cast<QWidget*>(Bevel1)})
    w->installEventFilter(this);
}

TfrmHelp::~TfrmHelp() {
  // The scroller outlives this part of the window; a run it ends on its way
  // out has no window left to close.
  Marquee1->SetOnDone(nullptr);
}

void TfrmHelp::FormShow(QObject* /*sender*/) {
  Running_ = true;
  setToolTip(kHintStop);
  Marquee1->Activate();
}

void TfrmHelp::FormClick(QObject* sender) { Marquee1Click(sender); }

void TfrmHelp::FormClose(QObject* /*sender*/) { Marquee1->Deactivate(); }

void TfrmHelp::Marquee1Click(QObject* /*sender*/) {
  if (Running_) {
    Running_ = false;
    setToolTip(kHintRestart);
    Marquee1->Pause();
  } else {
    Running_ = true;
    setToolTip(kHintStop);
    Marquee1->Resume();
  }
}

void TfrmHelp::Marquee1Done(QObject* /*sender*/) {
  // Runs inside the scroller's tick or its Deactivate, while it is still
  // active: only ask for the close, which happens once the tick has returned.
  if (Closing_ || CloseQueued_) return;
  CloseQueued_ = true;
  QMetaObject::invokeMethod(this, &TfrmHelp::CloseRequested, Qt::QueuedConnection);
}

void TfrmHelp::CloseRequested() {
  CloseQueued_ = false;
  if (isVisible()) reject();
}

void TfrmHelp::Button1Click(QObject* /*sender*/) { Marquee1->Activate(); }

void TfrmHelp::Button2Click(QObject* /*sender*/) { Marquee1->Deactivate(); }

void TfrmHelp::done(int result) {
  Closing_ = true;
  mizutori::platform::RunHandler([this] { FormClose(this); });
  Closing_ = false;
  QDialog::done(result);
}

void TfrmHelp::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window system's own show (restoring from an icon) is no new showing.
  if (!event->spontaneous()) mizutori::platform::RunHandler([this] { FormShow(this); });
}

void TfrmHelp::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PressedOn_ = this;
  event->accept();
}

void TfrmHelp::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool click = PressedOn_ == this && rect().contains(event->position().toPoint());
  PressedOn_ = nullptr;
  event->accept();
  if (click) mizutori::platform::RunHandler([this] { FormClick(this); });
}

void TfrmHelp::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TfrmHelp::keyPressEvent(QKeyEvent* event) {
  // The window closes only through its close command or by itself, not by
  // the Escape key.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmHelp::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Modal, the window holds every other window of the program until the
  // text has run out; as an icon it would leave nothing on the screen to
  // go on with. It offers no minimize button, but a window manager may
  // minimize it anyway (openbox does): it comes back at once, the text
  // going on where it was.
  if (event->type() == QEvent::WindowStateChange && isModal() && isMinimized())
    QMetaObject::invokeMethod(this, &TfrmHelp::RestoreFromIcon, Qt::QueuedConnection);
}

void TfrmHelp::RestoreFromIcon() {
  if (!isVisible() || !isModal() || !isMinimized()) return;
  showNormal();
  raise();
  activateWindow();
}

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      return watched != Bevel1;
    case QEvent::MouseButtonDblClick:
      // The second press of a double click makes no second click.
      return true;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) PressedOn_ = watched;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return true;
      auto* widget = static_cast<QWidget*>(watched);
      const bool click =
          PressedOn_ == watched && widget->rect().contains(mouse->position().toPoint());
      PressedOn_ = nullptr;
      if (click && watched != Bevel1)
        mizutori::platform::RunHandler([this, watched] { Marquee1Click(watched); });
      return true;
    }
    default:
      return QDialog::eventFilter(watched, event);
  }
}
