/*
 * Creates the windows before each test, destroys them after it, and gives the tests their shared
 * input helpers. SetUp hooks message boxes before the forms exist, so each hooked message is
 * recorded, then OnMessage runs. Search drives the search window's own controls, and the
 * double-click helper the results list's viewport.
 */
#include "tests/ui/windows/guifixture.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/forms.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensaku.h"

namespace guitest {

void FormsTest::SetUp() {
  mizutori::platform::SetMessageHook([this](const QString&, const QString& text, bool) {
    messages.append(text);
    if (OnMessage) OnMessage(text);
  });
  mizutori::app::CreateForms();
  frmKensaku->show();
  frmKensaku->activateWindow();
  Settle();
}

void FormsTest::TearDown() {
  mizutori::app::DestroyForms();
  // The hook captured this fixture, so it must go before the fixture does.
  mizutori::platform::SetMessageHook(nullptr);
}

void FormsTest::Search(const QString& text, const QString& directory) {
  frmKensaku->cbMoji->setEditText(text);
  frmKensaku->DirectoryListBox1->SetDirectory(directory);
  frmKensaku->BitBtnKensaku->click();
}

void FormsTest::SearchIntoActiveResults(const std::string& contents) {
  tree.Write("a.txt", contents);
  frmKensaku->resize(424, 378);
  Search(QStringLiteral("needle"), tree.Root());
  ASSERT_TRUE(frmKekka->isVisible());
  frmKekka->activateWindow();
  (void)QTest::qWaitForWindowActive(frmKekka, 500);
  Settle();
}

void FormsTest::Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void DoubleClickRow(int row) {
  QListWidget* list = frmKekka->ListBox1;
  // The rectangle is in viewport coordinates, so both clicks go to the viewport.
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace guitest
