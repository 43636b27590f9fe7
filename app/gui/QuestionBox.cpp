#include "app/gui/QuestionBox.h"

// exec() blocks until the box is answered. Any answer but Yes gives false, and that includes
// closing the box.
bool askYesNo(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
