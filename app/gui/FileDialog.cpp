/*
 * Builds a fixed-size file chooser by hand around one current directory. setDirectory refreshes
 * the directory list, the file list filtered by the chosen type's mask, the name box and the drive
 * box. Choosing a file fills the name box; choosing a directory or drive goes back through
 * setDirectory. The start directory is read from the data-directory file, and OK writes the
 * current directory back there, with file errors from either shown through errorBox.
 */
#include "app/gui/FileDialog.h"

#include "firmware/FileError.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace {

const QString parentEntry = QStringLiteral("..");

QStringList maskPatterns(const QString& mask)
{
    // E.g. "*.hex;*.bin" gives two patterns; empty pieces, such as after a trailing ';', are
    // dropped.
    return mask.split(';', Qt::SkipEmptyParts);
}

} // namespace

// buildControls must come before setFilterText, which fills the type box. FormCreate comes last,
// since it sets the directory that the lists show.
TForm2::TForm2(firmware::DataDirFile dataDirFile, QWidget* parent, ErrorBox errorBox)
    : QDialog(parent), dataDirFile(std::move(dataDirFile)), errorBox(std::move(errorBox))
{
    setObjectName("Form2");
    if (!this->errorBox)
        this->errorBox = [this](const QString& message) {
            QMessageBox::critical(this, windowTitle(), message, QMessageBox::Ok);
        };
    buildControls();
    // Starts with one type whose mask is "*", so every file is listed until the caller sets its
    // own types.
    setFilterText("All files (*)|*|");
    FormCreate();
}

void TForm2::buildControls()
{
    setWindowTitle("Select a File Name");
    setFixedSize(488, 364);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(35, 7, 422, 305);

    auto label = [this](const char* name, const QString& text, int left, int top) {
        auto* l = new QLabel(text, GroupBox1);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->move(left, top);
        l->adjustSize();
        // Each label is plain text, placed at the given point and sized to its text.
        return l;
    };

    Label4 = label("Label4", "File Name:", 32, 24);
    FileNameBox = new QLineEdit(GroupBox1);
    FileNameBox->setObjectName("FileNameBox");
    FileNameBox->setGeometry(32, 48, 145, 24);

    FileListBox1 = new QListWidget(GroupBox1);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setGeometry(32, 96, 145, 113);

    Label2 = label("Label2", "Directories:", 224, 40);
    CurDirLbl = label("CurDirLbl", "", 224, 64);
    // Set to the group's width right of x 224, less 8, and one line high, so setDirectory can
    // elide a long path to it.
    CurDirLbl->setFixedSize(GroupBox1->width() - 224 - 8, CurDirLbl->fontMetrics().height() + 4);

    DirectoryListBox1 = new QListWidget(GroupBox1);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setGeometry(224, 96, 145, 113);
    QPalette white = DirectoryListBox1->palette();
    white.setColor(QPalette::Base, Qt::white);
    DirectoryListBox1->setPalette(white);

    Label6 = label("Label6", "", 211, 212);
    QFont small("Arial");
    small.setPixelSize(12);
    Label6->setFont(small);
    QPalette black = Label6->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label6->setPalette(black);
    Label6->setText("Double click to change directory");
    Label6->adjustSize();

    Label5 = label("Label5", "File Type:", 20, 232);
    FilterComboBox1 = new QComboBox(GroupBox1);
    FilterComboBox1->setObjectName("FilterComboBox1");
    FilterComboBox1->setGeometry(20, 256, 169, 24);

    Label1 = label("Label1", "Drive:", 211, 232);
    DriveComboBox1 = new QComboBox(GroupBox1);
    DriveComboBox1->setObjectName("DriveComboBox1");
    DriveComboBox1->setGeometry(211, 256, 198, 22);
    // Only valid, ready volumes whose root is a directory are offered, sorted by root path. A root
    // met twice is listed once.
    QList<QStorageInfo> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            volumes.append(volume);
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo& volume : volumes) {
        if (DriveComboBox1->findData(volume.rootPath()) >= 0)
            continue;
        QString text = volume.rootPath();
        if (!volume.name().isEmpty())
            text += " [" + volume.name() + "]";
        // The root path is the item's data, which driveChosen and showDrive use; the volume name
        // only adds to the text.
        DriveComboBox1->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), text, volume.rootPath());
    }

    BtnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setGeometry(123, 322, 89, 33);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    BtnCancel->setGeometry(250, 322, 89, 33);

    connect(FileNameBox, &QLineEdit::textChanged, this, [this] { FileNameBoxChange(); });
    connect(FileListBox1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { fileSelected(item); });
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] { FileListBox1DblClick(); });
    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { directoryOpened(item); });
    DirectoryListBox1->installEventFilter(this);
    // Changing the type refreshes the files and puts the new mask into the name box.
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        refreshFiles();
        FileNameBox->setText(mask());
    });
    connect(DriveComboBox1, &QComboBox::activated, this, [this](int index) { driveChosen(index); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

void TForm2::FormCreate()
{
    move(160, 97);
    // OK stays hidden until the name box holds a name without '*'; the mask put there first leaves
    // it hidden.
    BtnOK->hide();
    // The home directory is used where reading the stored directory fails.
    QString dataDir = QString::fromStdString(dataDirFile.homeDir());
    try {
        dataDir = QString::fromStdString(dataDirFile.ReadDataFilesDir());
    } catch (const firmware::FileError& error) {
        errorBox(QString::fromStdString(error.what()));
    }
    // Every directory counts as being on the one drive, so the drive list
    // never moves the directory list away from the stored directory.
    setDirectory(dataDir);
}

void TForm2::setFilterText(const QString& filterText)
{
    filter = filterText;
    // E.g. "All files (*)|*|" splits into "All files (*)", "*" and "". Pieces are taken two at a
    // time, so the trailing empty piece is ignored, and a pair empty on both sides adds nothing.
    QStringList parts = filterText.split('|');
    // Blocked while the box is refilled, so the files are refreshed once, after the first entry is
    // chosen, rather than on each change.
    QSignalBlocker block(FilterComboBox1);
    FilterComboBox1->clear();
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty() || !parts[i + 1].isEmpty())
            FilterComboBox1->addItem(parts[i], parts[i + 1]);
    FilterComboBox1->setCurrentIndex(FilterComboBox1->count() > 0 ? 0 : -1);
    block.unblock();
    refreshFiles();
    FileNameBox->setText(mask());
}

QString TForm2::mask() const
{
    QString m = FilterComboBox1->currentData().toString();
    // No type chosen, or an empty mask, counts as "*".
    return m.isEmpty() ? QStringLiteral("*") : m;
}

void TForm2::setDirectory(const QString& dir)
{
    QDir target(dir);
    // A directory that does not exist leaves the dialog as it was.
    if (!target.exists())
        return;
    currentDir = QDir(target.absolutePath());
    QString path = currentDir.absolutePath();
    CurDirLbl->setToolTip(path);
    CurDirLbl->setText(CurDirLbl->fontMetrics().elidedText(path, Qt::ElideMiddle, CurDirLbl->width()));
    refreshDirectories();
    refreshFiles();
    FileNameBox->setText(mask());
    showDrive();
}

void TForm2::refreshDirectories()
{
    DirectoryListBox1->clear();
    // The root gets no ".." entry.
    if (!currentDir.isRoot())
        DirectoryListBox1->addItem(
            new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogToParent), parentEntry));
    const QStringList dirs = currentDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : dirs) {
        // Links to devices (a serial port's link, say) are not directories.
        if (!QFileInfo(currentDir.filePath(name)).isDir())
            continue;
        DirectoryListBox1->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), name));
    }
}

void TForm2::refreshFiles()
{
    // Blocked so that clearing and refilling fires no currentItemChanged that would overwrite the
    // name box; afterwards no row is current.
    QSignalBlocker block(FileListBox1);
    FileListBox1->clear();
    const QStringList files = currentDir.entryList(maskPatterns(mask()), QDir::Files, QDir::Name | QDir::IgnoreCase);
    FileListBox1->addItems(files);
    FileListBox1->setCurrentRow(-1);
}

void TForm2::showDrive()
{
    // Shows the volume holding the current directory where it is in the list; otherwise the box
    // keeps its last entry.
    int index = DriveComboBox1->findData(QStorageInfo(currentDir).rootPath());
    if (index >= 0)
        DriveComboBox1->setCurrentIndex(index);
}

void TForm2::showEvent(QShowEvent* event)
{
    // Files may have come or gone since the last showing; the name typed or
    // chosen last time stays.
    QString name = FileNameBox->text();
    refreshFiles();
    // Where a file of exactly that name is still listed, it is selected again.
    const QList<QListWidgetItem*> same = FileListBox1->findItems(name, Qt::MatchExactly);
    if (!same.isEmpty())
        FileListBox1->setCurrentItem(same.front());
    QDialog::showEvent(event);
}

void TForm2::fileSelected(QListWidgetItem* item)
{
    // A cleared list passes null, which leaves the name box untouched.
    if (item)
        FileNameBox->setText(item->text());
}

void TForm2::directoryOpened(QListWidgetItem* item)
{
    if (!item)
        return;
    QDir next = currentDir;
    // cd and cdUp fail on a directory that cannot be entered, and then nothing changes.
    bool moved = item->text() == parentEntry ? next.cdUp() : next.cd(item->text());
    if (moved)
        setDirectory(next.absolutePath());
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DirectoryListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            directoryOpened(DirectoryListBox1->currentItem());
            // The keyboard stays in the list of the folder just opened.
            if (DirectoryListBox1->count() > 0 && !DirectoryListBox1->currentItem())
                DirectoryListBox1->setCurrentRow(0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::driveChosen(int index)
{
    QString root = DriveComboBox1->itemData(index).toString();
    // An entry without a root path is ignored.
    if (!root.isEmpty())
        setDirectory(root);
}

void TForm2::FileNameBoxChange()
{
    const QString text = FileNameBox->text();
    // A name with '*' is a mask and leaves OK as it was; any other name shows OK when non-empty
    // and hides it when empty.
    if (!text.contains('*'))
        BtnOK->setVisible(!text.isEmpty());
}

void TForm2::BtnOKClick()
{
    selected = FileNameBox->text();
    // A mask as name, or a name that is no existing file, closes the dialog as Rejected rather
    // than keeping it open.
    if (selected.contains('*')) {
        done(QDialog::Rejected);
        return;
    }
    // A relative name is looked for in the current directory, e.g. "fw.hex" in /data gives
    // /data/fw.hex.
    QFileInfo file(QDir::isAbsolutePath(selected) ? selected : currentDir.filePath(selected));
    if (!file.isFile()) {
        done(QDialog::Rejected);
        return;
    }
    // The name stays as chosen, for the screens and the log; the folder
    // tells where a relative name lies.
    selectedFolder = QDir::isAbsolutePath(selected) ? QString() : currentDir.absolutePath();
    try {
        // A failure to save the directory is shown, but the file is still accepted.
        dataDirFile.SaveDataFilesDir(currentDir.absolutePath().toStdString());
    } catch (const firmware::FileError& error) {
        errorBox(QString::fromStdString(error.what()));
    }
    done(QDialog::Accepted);
}

void TForm2::FileListBox1DblClick()
{
    // A double click acts as OK, with the name that the selection has already put into the box.
    BtnOKClick();
}

void TForm2::BtnCancelClick()
{
    done(QDialog::Rejected);
}
