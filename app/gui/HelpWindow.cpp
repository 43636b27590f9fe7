#include "app/gui/HelpWindow.h"

#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

const QString HelpWindow::helpUrl = QStringLiteral("qrc:/help/flashupload.html");

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), view(new QTextBrowser(this))
{
    setObjectName("HelpWindow");
    setWindowTitle("Flash Upload Help");
    view->setObjectName("HelpBrowser");
    view->setOpenExternalLinks(false);
    view->document()->setDocumentMargin(14);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    resize(760, 680);
}

void HelpWindow::showTopic(int topic)
{
    QUrl url(helpUrl);
    for (int known : {1, 3, 4, 5, 9})
        if (topic == known)
            url.setFragment("topic" + QString::number(topic));
    view->setSource(url);
    if (url.hasFragment())
        view->scrollToAnchor(url.fragment());
    show();
    raise();
    activateWindow();
}
