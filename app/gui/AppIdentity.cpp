#include "app/gui/AppIdentity.h"

#include <QApplication>
#include <QFont>

void setApplicationIdentity()
{
    QApplication::setApplicationName("Tarnell Flash Device Upload");
    QApplication::setApplicationVersion("1.0");
    QApplication::setFont(QFont("Arial", 10));
}
