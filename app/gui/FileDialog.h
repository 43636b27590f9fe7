#pragma once
// The modal dialog that picks the firmware file: a file name box, the files
// of the current directory that match the chosen file type, the directories
// to move to, and the mounted volumes.

#include "firmware/DataDir.h"

#include <QDialog>
#include <QDir>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Shows a file error to the user; by default a message box.
    using ErrorBox = std::function<void(const QString& message)>;

    explicit TForm2(firmware::DataDirFile dataDirFile, QWidget* parent = nullptr, ErrorBox errorBox = {});

    // File types as pairs "Description|mask|"; selects the first entry.
    void setFilterText(const QString& filterText);
    const QString& filterText() const { return filter; }
    QString mask() const;

    QString currentDirectory() const { return currentDir.absolutePath(); }
    void setDirectory(const QString& dir);

    // The chosen file with its full path, after the dialog closed with OK.
    // As the user chose it: relative to SelectedFolder() unless a path was
    // typed.
    const QString& SelectedFileName() const { return selected; }
    const QString& SelectedFolder() const { return selectedFolder; }

    void FileNameBoxChange();
    void BtnOKClick();
    void FileListBox1DblClick();
    void BtnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Enter in the folder list opens the folder instead of pressing OK.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    void refreshFiles();
    void refreshDirectories();
    void showDrive();
    void fileSelected(QListWidgetItem* item);
    void directoryOpened(QListWidgetItem* item);
    void driveChosen(int index);

    firmware::DataDirFile dataDirFile;
    ErrorBox errorBox;
    QString filter;
    QString selected;
    QString selectedFolder;
    QDir currentDir;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* FileNameBox = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* CurDirLbl = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
};
