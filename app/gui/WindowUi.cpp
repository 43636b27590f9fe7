/*
 * Answers the core's requests to the user with Qt: error and yes-or-no boxes on the main window, a
 * help window made on first use, the firmware file dialog, and closing the window. Window and
 * dialog are held in QPointers, so a destroyed one reads as null rather than dangling.
 */
#include "app/gui/WindowUi.h"

#include "app/gui/ControlStyle.h"
#include "app/gui/HelpWindow.h"
#include "app/gui/FileDialog.h"
#include "app/gui/QuestionBox.h"

#include <QApplication>
#include <QMessageBox>

WindowUi::WindowUi() = default;

WindowUi::~WindowUi()
{
    // The QPointer is null if the main window, as parent, already destroyed the help window, and
    // deleting null does nothing.
    delete help.data();
}

void WindowUi::showError(const std::string& message)
{
    QMessageBox::critical(mainWindow, QApplication::applicationName(), fromCoreText(message), QMessageBox::Ok);
}

HelpWindow* WindowUi::helpWindow() const
{
    return help;
}

void WindowUi::showHelp(int topic)
{
    if (!help) {
        // A child window of the main window: it does not keep the program
        // running once the main window has closed.
        help = new HelpWindow(mainWindow);
    }
    help->showTopic(topic);
}

std::optional<ChosenFile> WindowUi::chooseFile(const std::string& filterText)
{
    // With no dialog set, or after it was destroyed, no file can be chosen.
    if (!fileDialog)
        return std::nullopt;
    QString filter = fromCoreText(filterText);
    if (fileDialog->filterText() != filter)
        fileDialog->setFilterText(filter);
    // A cancelled dialog yields no file, just as a missing one does.
    if (fileDialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return ChosenFile{fileDialog->SelectedFileName().toStdString(), fileDialog->SelectedFolder().toStdString()};
}

bool WindowUi::convertAnyway(const std::string& fault)
{
    return askYesNo(mainWindow, QApplication::applicationName(), fromCoreText(fault) + "\n\nConvert it anyway?",
                    QMessageBox::Warning);
}

void WindowUi::closeMainWindow()
{
    // Null when the main window was never set or has already been destroyed.
    if (mainWindow)
        mainWindow->close();
}
