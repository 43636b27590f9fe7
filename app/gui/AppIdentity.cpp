/*
 * Sets the application's name, its version and Arial at 10 points as the application-wide default
 * font.
 */
#include "app/gui/AppIdentity.h"

#include "common/ProgramVersion.h"

#include <QApplication>
#include <QFont>

void setApplicationIdentity()
{
    QApplication::setApplicationName("Tarnell Flash Device Upload");
    QApplication::setApplicationVersion(ProgramVersion);
    QApplication::setFont(QFont("Arial", 10));
}
