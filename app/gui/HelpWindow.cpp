/*
 * Shows the help page shipped with the program in a separate top-level window, with the text
 * browser filling the whole window. A topic that has a section of its own becomes a URL fragment,
 * and the browser scrolls to that anchor. Each time the window is opened from hidden, it is sized
 * to the screen's free area and centred there. When it is already open, it keeps its size and is
 * only brought to the front.
 */
#include "app/gui/HelpWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The size asked for whenever the screen has room for it.
const QSize designSize(760, 680);
// The title bar and frame a window manager adds, and some air around them.
const QSize frameAndMargin(24, 56);

} // namespace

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
    resize(designSize);
}

QSize HelpWindow::sizeFor(const QSize& room)
{
    // boundedTo takes the smaller value of each dimension separately. For example, a 1280x720 free
    // area leaves 1256x664 after the frame allowance, so the window becomes 760x664.
    return designSize.boundedTo(room - frameAndMargin);
}

void HelpWindow::fitToScreen()
{
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    resize(sizeFor(room.size()));
    // Half the frame allowance is added so that the centring also covers the frame. A 760x664
    // window is centred as 772x692.
    QRect placed(QPoint(0, 0), size() + frameAndMargin / 2);
    placed.moveCenter(room.center());
    // Clamped to the top-left of the free area, so a window larger than the room never starts off
    // screen.
    move(std::max(placed.left(), room.left()), std::max(placed.top(), room.top()));
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::showTopic(int topic)
{
    QUrl url(helpUrl);
    // Any other topic leaves the URL without a fragment.
    for (int known : {1, 3, 4, 5, 9})
        if (topic == known)
            url.setFragment("topic" + QString::number(topic));
    view->setSource(url);
    if (url.hasFragment())
        view->scrollToAnchor(url.fragment());
    if (!isVisible())
        fitToScreen();
    show();
    // raise and activateWindow bring an already open window back in front of the main window.
    raise();
    activateWindow();
}
