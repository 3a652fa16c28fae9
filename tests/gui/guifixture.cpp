/*
 * Gives the GUI tests a real directory tree and the program's real forms. The tree is a fixture
 * member, so it exists before SetUp creates the forms and goes only after TearDown has destroyed
 * them.
 */
#include "tests/gui/guifixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <atomic>
#include <fstream>

#include "app/forms.h"
#include "common/platform/platform.h"
#include "search/dirlist.h"
#include "search/kensaku.h"

namespace guitest {

// The serial number keeps two trees of one test apart, as in Suite.Test.0 and Suite.Test.1. It
// starts at 0 again in a new process, so remains of an earlier run are removed first.
TempTree::TempTree() {
  static std::atomic<int> serial{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tree";
  for (char& c : name) {
    // Parameterized tests have "/" in their names, which would nest directories.
    if (c == '/') c = '_';
  }
  root_ = std::filesystem::path(MIZUTORI_TEST_TMP) / (name + "." + std::to_string(serial++));
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
}

TempTree::~TempTree() {
  // With an error code a failed removal does not throw, which would end the program from a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

QString TempTree::Root() const { return QString::fromStdString(root_.string()); }

std::filesystem::path TempTree::Write(const std::string& relative, std::string_view bytes) const {
  const std::filesystem::path path = root_ / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::filesystem::path TempTree::MakeDir(const std::string& relative) const {
  const std::filesystem::path path = root_ / relative;
  std::filesystem::create_directories(path);
  return path;
}

void FormsTest::SetUp() {
  // Set before the forms exist, so messages from their creation are collected too. The hook
  // captures this fixture, so TearDown must clear it.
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
  mizutori::platform::SetMessageHook(nullptr);
}

void FormsTest::Search(const QString& text, const QString& directory) {
  frmKensaku->cbMoji->setEditText(text);
  frmKensaku->DirectoryListBox1->SetDirectory(directory);
  frmKensaku->BitBtnKensaku->click();
}

void FormsTest::Settle() {
  // Handling events can post new ones, hence several rounds.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace guitest
