/*
 * Drives the TForm2 file chooser through its named child widgets: listing by mask, moving between
 * directories, keyboard handling, and the OK and Cancel results. Each test builds the dialog with
 * open(). open() gives the dialog a DataDirFile over the temporary config and home, plus a
 * callback that records messages in errors, and then sets the four-type upload filter. SetUp fills
 * home with files of mixed case and type and two subdirectories, so the listings can be compared
 * exactly. An accepted choice writes the current directory into the settings file, which savedDir
 * reads back.
 */
#include "app/gui/FileDialog.h"

#include "GuiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Label and mask fields alternate between '|' separators. The trailing '|' adds no fifth type,
// since the combo box test expects exactly four items.
const QString uploadFilter = "Tarnell Upload (.tuf)|*.tuf|Binary (.bin)|*.bin|"
                             "Intel HEX (.h86)|*.h86|Intel HEX (.mcs)|*.mcs|";

// Collects item texts in row order, so each comparison also checks the order the dialog lists them
// in.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

class FileDialogTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    std::string home = temp.path().toStdString() + "/home";
    std::string config = temp.path().toStdString() + "/config";
    std::vector<QString> errors;
    std::unique_ptr<TForm2> dialog;

    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(temp.isValid());
        fs::create_directories(home + "/sub");
        fs::create_directories(home + "/Another");
        // Only a.tuf and B.TUF in home match *.tuf, so the mask matches regardless of case.
        // notes.txt matches no type, and e.tuf is the only file in sub.
        for (const char* name : {"a.tuf", "B.TUF", "c.bin", "d.h86", "notes.txt", "sub/e.tuf"})
            writeFile(home + "/" + name, "x");
    }

    // Replaces any earlier dialog, so a loop can start fresh each time. Settings errors are
    // already in errors when this returns.
    void open(const std::string& configDir)
    {
        dialog = std::make_unique<TForm2>(firmware::DataDirFile(configDir, home), nullptr,
                                          [this](const QString& message) { errors.push_back(message); });
        dialog->setFilterText(uploadFilter);
    }
    void open() { open(config); }

    // Records a non-fatal failure naming the widget when no child has that object name, and then
    // returns null.
    template <class W> W* control(const char* name)
    {
        W* widget = dialog->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* nameBox() { return control<QLineEdit>("FileNameBox"); }
    QPushButton* okButton() { return control<QPushButton>("BtnOK"); }
    QListWidget* files() { return control<QListWidget>("FileListBox1"); }
    QListWidget* directories() { return control<QListWidget>("DirectoryListBox1"); }
    // Reads the raw settings file with its trailing newline, as the dialog saved it.
    QString savedDir() { return QString::fromStdString(readFile(config + "/ZOVavidi.set")); }
};

TEST_F(FileDialogTest, StartsAtHomeShowingUploadFiles)
{
    open();
    EXPECT_EQ(dialog->windowTitle(), "Select a File Name");
    EXPECT_EQ(dialog->size(), QSize(488, 364));
    EXPECT_EQ(dialog->pos(), QPoint(160, 97));
    // OK starts hidden because the name box holds only the mask.
    EXPECT_TRUE(okButton()->isHidden());
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home);
    EXPECT_EQ(itemTexts(files()), QStringList({"a.tuf", "B.TUF"}));
    EXPECT_EQ(nameBox()->text(), "*.tuf");
    EXPECT_EQ(control<QLabel>("CurDirLbl")->toolTip().toStdString(), home);
    EXPECT_EQ(control<QLabel>("Label6")->text(), "Double click to change directory");
    EXPECT_EQ(control<QLabel>("Label6")->font().pixelSize(), 12);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileDialogTest, ControlsSitWhereTheyWereDesigned)
{
    open();
    struct Case {
        const char* name;
        QRect geometry;
    };
    const Case cases[] = {
        {"GroupBox1", {35, 7, 422, 305}},        {"FileNameBox", {32, 48, 145, 24}},
        {"FileListBox1", {32, 96, 145, 113}},    {"DirectoryListBox1", {224, 96, 145, 113}},
        {"FilterComboBox1", {20, 256, 169, 24}}, {"DriveComboBox1", {211, 256, 198, 22}},
        {"BtnOK", {123, 322, 89, 33}},           {"BtnCancel", {250, 322, 89, 33}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control<QWidget>(c.name)->geometry(), c.geometry) << c.name;
    for (const char* label : {"Label4", "Label2", "CurDirLbl", "Label6", "Label5", "Label1"})
        EXPECT_NE(control<QLabel>(label), nullptr);
}

TEST_F(FileDialogTest, StartsInTheSavedDirectory)
{
    // The directory is saved through a separate DataDirFile before open, so the dialog starts in
    // home/sub, where e.tuf is the only file.
    firmware::DataDirFile(config, home).SaveDataFilesDir(home + "/sub");
    open();
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home + "/sub");
    EXPECT_EQ(itemTexts(files()), QStringList({"e.tuf"}));
}

TEST_F(FileDialogTest, FileTypeChoosesTheMaskAndSettingTheTypesSelectsTheFirst)
{
    open();
    auto* types = control<QComboBox>("FilterComboBox1");
    ASSERT_EQ(types->count(), 4);
    EXPECT_EQ(types->itemText(0), "Tarnell Upload (.tuf)");
    EXPECT_EQ(types->itemText(3), "Intel HEX (.mcs)");

    // Choosing a type updates the mask, the file list and the name box together.
    types->setCurrentIndex(1);
    EXPECT_EQ(dialog->mask(), "*.bin");
    EXPECT_EQ(itemTexts(files()), QStringList({"c.bin"}));
    EXPECT_EQ(nameBox()->text(), "*.bin");

    // Setting the same filter again selects the first type even though index 1 was chosen.
    dialog->setFilterText(uploadFilter);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(itemTexts(files()), QStringList({"a.tuf", "B.TUF"}));
}

TEST_F(FileDialogTest, NameBoxDecidesWhetherOkIsOffered)
{
    open();
    struct Case {
        bool okBefore;
        const char* text;
        bool okAfter;
    };
    // An empty box hides OK and a plain name shows it. Text containing '*' leaves OK as it was,
    // whichever way it was set.
    const Case cases[] = {
        {true, "", false},      // cleared: hidden
        {false, "a.tuf", true}, // a name: shown
        {true, "*.h86", true},  // a mask leaves it as it was
        {false, "*.h86", false}, {false, "x*", false},
    };
    for (const Case& c : cases) {
        // The placeholder makes the next setText a real change even when two rows type the same
        // text, so the dialog reacts on every row.
        nameBox()->setText("placeholder");
        okButton()->setVisible(c.okBefore);
        nameBox()->setText(c.text);
        EXPECT_EQ(!okButton()->isHidden(), c.okAfter) << c.text;
    }
}

TEST_F(FileDialogTest, SelectingAFilePutsItsNameInTheBox)
{
    open();
    // Row 1 is B.TUF, since a.tuf is listed first.
    files()->setCurrentRow(1);
    EXPECT_EQ(nameBox()->text(), "B.TUF");
    EXPECT_FALSE(okButton()->isHidden());
}

TEST_F(FileDialogTest, OkClosesAsCancelledForMasksAndMissingFiles)
{
    open();
    // A mask, a missing file, a directory name and an empty box all reject. Presetting the result
    // to -1 proves that BtnOKClick set it.
    for (const char* text : {"*.h86", "missing.tuf", "sub", ""}) {
        nameBox()->setText(text);
        dialog->setResult(-1);
        dialog->BtnOKClick();
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << text;
    }
    // Rejected choices never write the settings file.
    EXPECT_FALSE(fs::exists(config + "/ZOVavidi.set"));
}

TEST_F(FileDialogTest, OkOnAnExistingFileChoosesItAndSavesTheDirectory)
{
    struct Case {
        const char* what;
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"name in the current directory", "e.tuf", home + "/sub/e.tuf"},
        {"absolute path", home + "/c.bin", home + "/c.bin"},
        {"relative path", "../d.h86", home + "/d.h86"},
    };
    for (const Case& c : cases) {
        open();
        // Each row opens a fresh dialog in home/sub, so relative names resolve there: '../d.h86'
        // lands on home/d.h86.
        dialog->setDirectory(QString::fromStdString(home + "/sub"));
        nameBox()->setText(QString::fromStdString(c.typed));
        dialog->BtnOKClick();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.what;
        // The name as chosen, and the folder that a relative name lies in.
        EXPECT_EQ(dialog->SelectedFileName().toStdString(), c.typed) << c.what;
        const QString folder = dialog->SelectedFolder();
        // SelectedFolder is empty exactly when the typed name is absolute, so the full path is
        // either the folder joined with the name or the name alone.
        EXPECT_EQ(folder.isEmpty(), QFileInfo(dialog->SelectedFileName()).isAbsolute()) << c.what;
        const QString path = folder.isEmpty() ? dialog->SelectedFileName() : folder + "/" + dialog->SelectedFileName();
        // The paths are compared in canonical form because the joined path can still contain '..'.
        EXPECT_EQ(QFileInfo(path).canonicalFilePath().toStdString(), fs::canonical(c.expected).string()) << c.what;
        // The saved directory is the current one, home/sub, even when the chosen file lies
        // elsewhere.
        EXPECT_EQ(savedDir().toStdString(), home + "/sub\n") << c.what;
    }
}

TEST_F(FileDialogTest, DoubleClickOnAFileChoosesIt)
{
    open();
    files()->setCurrentRow(0);
    // Emitting the signal directly runs the dialog's handler without mouse events; the choice is
    // the name plus the current directory.
    emit files()->itemDoubleClicked(files()->item(0));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->SelectedFileName().toStdString(), "a.tuf");
    EXPECT_EQ(dialog->SelectedFolder().toStdString(), home);
}

TEST_F(FileDialogTest, CancelCloses)
{
    open();
    nameBox()->setText("a.tuf");
    control<QPushButton>("BtnCancel")->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(config + "/ZOVavidi.set"));
}

TEST_F(FileDialogTest, DoubleClickOnADirectoryOpensIt)
{
    open();
    // '..' comes first and the subdirectories follow, so item 2 is sub.
    EXPECT_EQ(itemTexts(directories()), QStringList({"..", "Another", "sub"}));

    nameBox()->setText("a.tuf");
    // Opening a directory resets the name box to the current mask and drops the typed a.tuf.
    emit directories()->itemDoubleClicked(directories()->item(2));
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home + "/sub");
    EXPECT_EQ(itemTexts(directories()), QStringList({".."}));
    EXPECT_EQ(itemTexts(files()), QStringList({"e.tuf"}));
    EXPECT_EQ(nameBox()->text(), "*.tuf");

    emit directories()->itemDoubleClicked(directories()->item(0));
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home);
}

TEST_F(FileDialogTest, EnterInTheFolderListOpensTheFolder)
{
    open();
    // The dialog must be shown for focus and key events to reach the list.
    dialog->show();
    directories()->setFocus();
    directories()->setCurrentRow(2);
    QTest::keyClick(directories(), Qt::Key_Return);
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home + "/sub");
    // Enter in the folder list must open the folder and must not act as the dialog's default
    // button.
    EXPECT_TRUE(dialog->isVisible()) << "Enter opened the folder, it did not press OK";
    // The list keeps the keyboard: Enter again goes back up.
    ASSERT_NE(directories()->currentItem(), nullptr);
    // After the move, the current row is '..', so the second Enter climbs back to home.
    EXPECT_EQ(directories()->currentItem()->text(), "..");
    QTest::keyClick(directories(), Qt::Key_Enter);
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home);
    dialog->hide();
}

// Return and the keypad's Enter press the focused button, Cancel as well
// as OK; in the name box they press OK; Escape cancels.
TEST_F(FileDialogTest, EnterPressesTheFocusedButton)
{
    struct Case {
        const char* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDialog::DialogCode result;
    };
    // Each row reopens the dialog and types a.tuf, so OK would accept. Escape must cancel even
    // with OK focused.
    for (const Case& c : {Case{"BtnOK", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
                          Case{"BtnCancel", Qt::Key_Return, Qt::NoModifier, QDialog::Rejected},
                          Case{"BtnCancel", Qt::Key_Enter, Qt::KeypadModifier, QDialog::Rejected},
                          Case{"FileNameBox", Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted},
                          Case{"BtnOK", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected}}) {
        SCOPED_TRACE(std::string(c.focus) + " " + std::to_string(c.key));
        open();
        dialog->show();
        nameBox()->setText("a.tuf");
        auto* target = control<QWidget>(c.focus);
        target->setFocus(Qt::TabFocusReason);
        // Ensures the key goes to a widget that really holds focus; otherwise the result would say
        // nothing about that widget.
        ASSERT_EQ(dialog->focusWidget(), target);
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), c.result);
    }
}

TEST_F(FileDialogTest, LinksToDevicesAreNotListedAsDirectories)
{
    // unitsim's link to its pseudo-terminal lives among the firmware files.
    fs::create_symlink("/dev/null", home + "/unit");
    // The link to a directory is listed under its own name beside sub, and the link to a device is
    // left out.
    fs::create_directory_symlink(home + "/sub", home + "/linked");
    open();
    EXPECT_EQ(itemTexts(directories()), QStringList({"..", "Another", "linked", "sub"}));
}

TEST_F(FileDialogTest, DirectoryAndNameStayBetweenShowings)
{
    open();
    dialog->setDirectory(QString::fromStdString(home + "/sub"));
    nameBox()->setText("e.tuf");
    // OK hides the dialog. Showing it again must rescan home/sub to pick up f.tuf, and must keep
    // the typed name.
    dialog->BtnOKClick();
    writeFile(home + "/sub/f.tuf", "x");
    dialog->show();
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home + "/sub");
    EXPECT_EQ(itemTexts(files()), QStringList({"e.tuf", "f.tuf"}));
    EXPECT_EQ(nameBox()->text(), "e.tuf");
    dialog->hide();
}

TEST_F(FileDialogTest, UnsavableDirectoryIsReportedAndTheChoiceStands)
{
    writeFile(temp.path().toStdString() + "/plainfile", "x");
    // The configuration path is a regular file, so saving the directory fails. The error arrives
    // once through the callback and names the settings file under that path, and the choice is
    // still accepted.
    open(temp.path().toStdString() + "/plainfile");
    nameBox()->setText("a.tuf");
    dialog->BtnOKClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("plainfile/ZOVavidi.set")) << errors[0].toStdString();
}

TEST_F(FileDialogTest, UnreadableSettingsAreReportedAndHomeIsUsed)
{
    // A directory where the settings file should be makes the read fail while the dialog opens; it
    // is reported once and home is used.
    fs::create_directories(config + "/ZOVavidi.set");
    open();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("ZOVavidi.set"));
    EXPECT_EQ(dialog->currentDirectory().toStdString(), home);
}

TEST_F(FileDialogTest, DriveListOffersMountedVolumesAndChoosingOneGoesToItsRoot)
{
    open();
    auto* drives = control<QComboBox>("DriveComboBox1");
    ASSERT_GT(drives->count(), 0);
    // The items carry mount roots as item data, and the test needs '/' among them.
    int rootIndex = drives->findData(QString("/"));
    ASSERT_GE(rootIndex, 0);
    // activated is the signal for a user's choice. At the root, the directory list offers no '..'.
    emit drives->activated(rootIndex);
    EXPECT_EQ(dialog->currentDirectory(), "/");
    EXPECT_FALSE(itemTexts(directories()).contains(".."));
}

} // namespace
