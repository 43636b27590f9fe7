#pragma once
// What the core asks of the outside world, done with the window's means:
// error boxes, the help window, the file dialog and closing the window.

#include "jobs/UserInterface.h"

#include <QPointer>
#include <QWidget>

class HelpWindow;
class TForm2;

class WindowUi : public UserInterface {
public:
    WindowUi();
    ~WindowUi() override;

    // The core is made before the window and the dialog, so both come later.
    void setWindow(QWidget* window) { mainWindow = window; }
    void setFileDialog(TForm2* dialog) { fileDialog = dialog; }

    void showError(const std::string& message) override;
    void showHelp(int topic) override;
    std::optional<ChosenFile> chooseFile(const std::string& filterText) override;
    bool convertAnyway(const std::string& fault) override;
    void closeMainWindow() override;

    // Null until help was first asked for.
    HelpWindow* helpWindow() const;

private:
    QPointer<QWidget> mainWindow;
    QPointer<TForm2> fileDialog;
    // Owned by the main window when there is one, else by this object.
    QPointer<HelpWindow> help;
};
