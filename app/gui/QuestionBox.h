#pragma once
// The yes-or-no question of both windows: No is the safe answer, so the
// box opens on it and Escape gives it; Enter presses the focused button.

#include <QMessageBox>

// True for yes.
bool askYesNo(QWidget* parent, const QString& title, const QString& text,
              QMessageBox::Icon icon = QMessageBox::Question);
