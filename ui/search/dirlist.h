#pragma once
// The drive box and the directory list of the search window. A "drive" is a
// mounted file system, named by its mount point.

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QString>

// The classic directory list: the chain of directories from the root down to
// the current one, each indented one step further, then the current
// directory's subdirectories sorted by name. Opening an entry (double-click
// or Enter) makes it the current directory and reports a change.
class TDirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);

  // Absolute path of the current directory, without a trailing "/" (except
  // for the root itself).
  QString Directory() const { return directory_; }
  // Makes `path` the current directory; emits Change() when it differs from
  // the one shown. A directory that cannot be listed shows no subdirectories.
  void SetDirectory(const QString& path);

  // Mount point of the file system holding the current directory.
  QString Drive() const;
  // Switches to the directory last current on that file system during this
  // run (its mount point the first time); nothing happens when it is the
  // file system already shown.
  void SetDrive(const QString& mountPoint);

 signals:
  void Change();

 private:
  void Fill();
  void Open(QListWidgetItem* item);

  QString directory_;
  QHash<QString, QString> driveDirectories_;
};

// The directory a path handed to the program stands for (on its command
// line, or dropped on the search window): a directory itself, a file its
// folder, a file:// URL as file managers pass it. When there is no directory
// to list there, `Directory` is empty and `Problem` says why, for the user.
struct FolderChoice {
  QString Directory;
  QString Problem;
};
FolderChoice ChooseFolder(const QString& pathOrUrl);

// The drive box: the mounted file systems by their mount points.
class TDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TDriveComboBox(QWidget* parent = nullptr);

  QString Drive() const;
  // Selects that mount point, adding it when the system did not list it.
  void SetDrive(const QString& mountPoint);
};
