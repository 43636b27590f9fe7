// The window on small screens: every control can be reached, the screen
// does not move when buttons come and go, and the port box and the line
// beside it show a whole device path.

#include "tests/gui/WindowFixture.h"
#include "app/gui/MainWindow.h"

#include "GuiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Screens the window must work on, in device pixels, at the scale of the
// desktop (QT_SCALE_FACTOR: the suite runs again at 1.25). The window gets
// what the title bar and a desktop panel leave.
struct ScreenCase {
    // Label shown by SCOPED_TRACE so a failure says which screen it came from.
    const char* name;
    QSize pixels;
    qreal scale;
};
// Each case runs only when its scale matches the window's devicePixelRatioF, so a run at 1.0 tries
// the first two and a run at 1.25 tries only the last.
const ScreenCase smallScreens[] = {
    {"1024x600 at 100%", {1024, 600}, 1.0},
    {"1366x768 at 100%", {1366, 768}, 1.0},
    {"1366x768 at 125%", {1366, 768}, 1.25},
};
// Taken off the screen height, in device pixels, before roomOn divides by the scale.
constexpr int titleAndPanelPixels = 64;

class WindowFitTest : public WindowFixture {
protected:
    // Prefix the describer puts before the port path; a test sets it before typing a path so the
    // device line becomes describedAs followed by the path.
    QString describedAs;

    void SetUp() override
    {
        // The lambda captures this rather than copying describedAs, so a later change to
        // describedAs reaches every later description.
        makeWindow(testDevice, [this](const std::string& port) { return describedAs + QString::fromStdString(port); });
        window->show();
    }

    // The room a maximised window has on the screen, in the window's own
    // pixels: under QT_SCALE_FACTOR=1.25 a 1366x768 screen is 1093x614.
    QSize roomOn(QSize pixels)
    {
        // The room is taken from the screen's device pixels and divided by the window's own ratio,
        // with the panel allowance removed from the height first; the cast truncates toward zero,
        // so 1024x600 at 1.0 gives 1024x536.
        const qreal scale = window->devicePixelRatioF();
        return QSize(static_cast<int>(pixels.width() / scale),
                     static_cast<int>((pixels.height() - titleAndPanelPixels) / scale));
    }
    // Flushes only pending LayoutRequest events so layouts recompute before geometry is read;
    // without it positions and sizes would still be those before the last resize, show or hide.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }
    // The checks below call through this pointer directly, so the window must have a scroll area
    // named ScreenArea.
    QScrollArea* area() { return window->findChild<QScrollArea*>("ScreenArea"); }

    // Whole, once the screen area has been scrolled to it where needed.
    ::testing::AssertionResult reachable(QWidget* w)
    {
        // The whole widget, not only its text cursor as ensureWidgetVisible.
        if (area()->widget()->isAncestorOf(w)) {
            // The widget's rectangle in the scrolled page's coordinates, which is what
            // ensureVisible works in.
            const QRect inPage(w->mapTo(area()->widget(), QPoint(0, 0)), w->size());
            // Margins of half the size plus one around the centre ask the area to bring the whole
            // rectangle into view, not just its middle.
            area()->ensureVisible(inPage.center().x(), inPage.center().y(), w->width() / 2 + 1, w->height() / 2 + 1);
        }
        // visibleRegion leaves out what the viewport clips, so its bounding rectangle equals
        // rect() only when the widget shows whole.
        QRect shown = w->visibleRegion().boundingRect();
        if (shown == w->rect())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << w->objectName().toStdString() << " shows " << shown.width() << "x"
                                             << shown.height() << " of " << w->width() << "x" << w->height();
    }
    // Every control showing, the boxes only through their contents.
    void expectAllReachable(const char* screen)
    {
        // Each control of the view model is looked up by name to find the widget that shows it.
        for (const Control* control : core->View.controls()) {
            QWidget* w = window->widgetFor(control->name());
            // Boxes and the window are containers, judged through the controls inside them; hidden
            // widgets are not expected to show.
            if (control->kind() == Control::Kind::Box || control->kind() == Control::Kind::Window || !w->isVisible())
                continue;
            EXPECT_TRUE(reachable(w)) << screen;
        }
        // Widgets that are not controls of the view model, found by object name; a hidden one is
        // skipped.
        for (const char* extra : {"Image1", "PortDeviceLabel", "RunTimeLeft", "FactoryTimeLeft"}) {
            QWidget* w = window->findChild<QWidget*>(extra);
            if (w->isVisible()) {
                EXPECT_TRUE(reachable(w)) << screen;
            }
        }
    }
};

TEST_F(WindowFitTest, EveryControlCanBeReachedOnSmallScreens)
{
    ViewModel& view = core->View;
    int tried = 0;
    for (const ScreenCase& c : smallScreens) {
        if (!qFuzzyCompare(c.scale, window->devicePixelRatioF()))
            continue;
        ++tried;
        SCOPED_TRACE(c.name);
        const QSize room = roomOn(c.pixels);
        // The larger of the hint and any minimum set is the least the window accepts; if it
        // exceeds the room, the window could not be made to fit.
        const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
        EXPECT_LE(least.width(), room.width());
        EXPECT_LE(least.height(), room.height());
        window->resize(room);
        settle();
        // Confirms the resize was not raised by a minimum size.
        ASSERT_EQ(window->size(), room);

        // Each screen in turn: opening, then upload, then factory, with the controls that screen
        // can show made visible.
        view.OpeningBox.show();
        view.MainBox.hide();
        view.FactoryBox.hide();
        settle();
        expectAllReachable("opening");

        view.OpeningBox.hide();
        view.MainBox.show();
        for (Control* shown :
             std::initializer_list<Control*>{&view.BtnChooseFile, &view.RunBox, &view.Gauge, &view.BtnStartRun,
                                             &view.Label10, &view.BtnRepeatUpload, &view.BtnBackToStart})
            shown->show();
        settle();
        expectAllReachable("upload");

        view.MainBox.hide();
        view.FactoryBox.show();
        view.BtnGoOn.show();
        settle();
        expectAllReachable("factory");
        // Puts the controls back to the opening screen so the next screen case starts as this one
        // did.
        for (Control* hidden : {&view.BtnRepeatUpload, &view.BtnBackToStart, &view.BtnGoOn, &view.FactoryBox})
            hidden->hide();
        view.OpeningBox.show();
    }
    // Without this a run at a scale no case lists would pass with nothing checked.
    EXPECT_GT(tried, 0) << "no screen at scale " << window->devicePixelRatioF();
}

TEST_F(WindowFitTest, TheTitleShowsWholeOrNotAtAll)
{
    for (const ScreenCase& c : smallScreens) {
        if (!qFuzzyCompare(c.scale, window->devicePixelRatioF()))
            continue;
        SCOPED_TRACE(c.name);
        window->resize(roomOn(c.pixels));
        settle();
        QWidget* title = window->widgetFor("Label5");
        if (title->isVisible()) {
            // A title is either hidden or shown whole, never cut off.
            EXPECT_EQ(title->visibleRegion().boundingRect(), title->rect());
        }
    }
    // Where there is room it is there.
    window->resize(1366, 1000);
    settle();
    EXPECT_TRUE(window->widgetFor("Label5")->isVisible());
    EXPECT_TRUE(window->findChild<QWidget*>("Image1")->isVisible());
}

TEST_F(WindowFitTest, WhenShortTheScreenShowsWholeBeforeTheLogo)
{
    window->resize(roomOn({1366, 768}));
    settle();
    QWidget* screen = window->widgetFor("OpeningBox");
    // The opening box's rectangle in viewport coordinates.
    const QRect inView(screen->mapTo(area()->viewport(), QPoint(0, 0)), screen->size());
    ASSERT_LE(inView.height(), area()->viewport()->height());
    // The whole screen fits in the viewport without scrolling.
    EXPECT_TRUE(area()->viewport()->rect().contains(inView));
}

TEST_F(WindowFitTest, TheScreenStaysPutWhenTheSideButtonsAppear)
{
    // The two small rooms plus a large window, so the check holds with and without scrolling.
    const QSize sizes[] = {roomOn({1024, 600}), roomOn({1366, 768}), QSize(1920, 1040)};
    ViewModel& view = core->View;
    view.OpeningBox.hide();
    view.MainBox.show();
    view.RunBox.show();
    for (QSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        settle();
        QWidget* screen = window->widgetFor("MainBox");
        // Measured against the window, so any shift the layout makes shows here.
        const QPoint before = screen->mapTo(window.get(), QPoint(0, 0));
        view.BtnRepeatUpload.show();
        view.BtnBackToStart.show();
        settle();
        EXPECT_EQ(screen->mapTo(window.get(), QPoint(0, 0)), before);
        view.BtnRepeatUpload.hide();
        view.BtnBackToStart.hide();
        settle();
        // The position must hold both when the buttons appear and when they go again.
        EXPECT_EQ(screen->mapTo(window.get(), QPoint(0, 0)), before);
    }
}

TEST_F(WindowFitTest, PortBoxShowsAWholeDevicePath)
{
    auto* port = window->findChild<QComboBox*>("CommPortBox");
    const QString paths[] = {
        "/dev/ttyUSB0",
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
        "/dev/serial/by-id/usb-Prolific_Technology_Inc._USB-Serial_Controller_D-if00-port0",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        port->lineEdit()->setText(path);
        EXPECT_EQ(core->View.CommPortBox.text(), path.toStdString());
        EXPECT_EQ(port->toolTip(), path);
        QLineEdit* edit = port->lineEdit();
        // The text's advance must fit the edit with 4 pixels spare.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(path), edit->width() - 4);
    }
    // Far longer than any box: the tool tip still holds it whole.
    const QString endless = "/dev/serial/by-id/" + QString(200, 'x');
    port->lineEdit()->setText(endless);
    // The tool tip is the only check here; the text is not expected to fit.
    EXPECT_EQ(port->toolTip(), endless);
}

TEST_F(WindowFitTest, DeviceLineBesideThePortBoxNeverClips)
{
    auto* device = window->findChild<QLabel*>("PortDeviceLabel");
    auto* port = window->findChild<QComboBox*>("CommPortBox");
    struct Case {
        const char* name;
        QString description;
        bool elided;
    };
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const Case cases[] = {
        {"short", "Device: ", false},
        {"by-id with its maker", "Device: " + QString(" (FT232R USB UART, FTDI, A50285BI) ").repeated(3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        describedAs = c.description;
        // Cleared first so each case sets the path anew after describedAs has changed.
        port->lineEdit()->setText("");
        port->lineEdit()->setText(byId);
        const QString whole = c.description + byId;
        EXPECT_EQ(device->toolTip(), whole);
        // The shown text, whether whole or shortened, fits the label's contents width and one
        // line's height.
        EXPECT_LE(device->fontMetrics().horizontalAdvance(device->text()), device->contentsRect().width());
        EXPECT_LE(device->fontMetrics().height(), device->contentsRect().height());
        // The text equals the whole description exactly when no shortening is expected.
        EXPECT_EQ(device->text() == whole, !c.elided) << device->text().toStdString();
        // What stays is the start and the end: the by-id name ends the text.
        EXPECT_TRUE(device->text().endsWith("port0"));
        EXPECT_TRUE(device->text().startsWith("Device: "));
    }
}

} // namespace
