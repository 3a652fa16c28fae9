/*
 * Constructs the help dialog, passing only the parent on to QDialog.
 */
#include "help/help.h"

TfrmHelp::TfrmHelp(QWidget* parent) : QDialog(parent) {}
