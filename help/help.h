#pragma once

#include <QDialog>

// The help window: the usage text scrolling like closing credits.
class TfrmHelp : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmHelp(QWidget* parent = nullptr);
};
