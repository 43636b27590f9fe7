// The window from the keyboard: the order Tab goes in, and the control the
// focus is on after each button of a whole upload and a factory job.

#include "jobs/factory/TargetImages.h"
#include "tests/gui/WindowJobFixture.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

class WindowKeyboardTest : public WindowJobFixture {
protected:
    // The control a focused widget belongs to (an editable box's text line
    // is its box).
    static QString controlOf(QWidget* widget)
    {
        static const std::set<QString> parts = {"qt_spinbox_lineedit", ""};
        while (widget && (parts.count(widget->objectName()) || widget->objectName().startsWith("qt_")))
            widget = widget->parentWidget();
        return widget ? widget->objectName() : "(none)";
    }
    QString focused() { return controlOf(window->focusWidget()); }

    // Where Tab goes from the focused control, round to where it began.
    QStringList tabRound()
    {
        QStringList order{focused()};
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            if (focused() == order.front())
                return order;
            order << focused();
        }
        return order;
    }
};

TEST_F(WindowKeyboardTest, TabGoesThroughTheScreenInReadingOrder)
{
    makeWindow();
    EXPECT_EQ(tabRound(), QStringList({"CommPortBox", "BtnBoot", "BaudRateBox", "Btn2Upload", "BtnCaptureFile",
                                       "BtnHelp", "BtnClose"}));

    button("Btn2Upload")->click();
    ASSERT_TRUE(runUntilIdle(100));
    EXPECT_EQ(tabRound(), QStringList({"BtnChooseFile", "ChkFastTransfer", "BtnCaptureFile", "BtnHelp", "BtnClose"}));
}

TEST_F(WindowKeyboardTest, FocusGoesToTheControlNeededNext)
{
    struct Step {
        const char* done;
        std::function<void()> action;
        const char* focus;
    };
    const std::string file = makeRecordFile("fw", 20);
    auto press = [this](const char* name) {
        return [this, name] {
            QPushButton* b = button(name);
            ASSERT_TRUE(b->isVisible()) << name;
            b->click();
        };
    };
    auto idle = [this] { ASSERT_TRUE(runUntilIdle(20000)); };
    auto chooseFile = [this, file] {
        ui.nextFile = file;
        button("BtnChooseFile")->click();
    };
    auto sending = [this] {
        for (int i = 0; i < 1000 && form->upload().BlocksSent < 5; ++i)
            tick();
    };
    const Step upload[] = {
        {"start", [] {}, "CommPortBox"},
        {"Software Upload", press("Btn2Upload"), "BtnHelp"},
        {"port open", idle, "BtnChooseFile"},
        {"Choose File", chooseFile, "BtnStartRun"},
        {"file ready", idle, "BtnStartRun"},
        {"Start Upload", press("BtnStartRun"), "BtnHelp"},
        {"records on the way", sending, "BtnHelp"},
        {"upload done", idle, "BtnRepeatUpload"},
        {"Repeat Upload", press("BtnRepeatUpload"), "BtnStartRun"},
        {"Start Upload again", press("BtnStartRun"), "BtnHelp"},
        {"repeated upload done", idle, "BtnRepeatUpload"},
        {"Go Back to Start", press("BtnBackToStart"), "CommPortBox"},
    };
    makeWindow();
    for (const Step& step : upload) {
        SCOPED_TRACE(step.done);
        step.action();
        EXPECT_EQ(focused(), step.focus);
    }

    sim::UnitConfig config;
    config.jumpersFitted = true;
    config.expectedLoader2 = bootstrap::Loader2Bytes();
    const Step factory[] = {
        {"Factory Bootstrap Upload", press("BtnBoot"), "BtnHelp"},
        {"port open", idle, "BtnGoOn"},
        {"Proceed", press("BtnGoOn"), "BtnHelp"},
        {"factory job done", idle, "BtnBackToStart"},
        {"Go Back to Start", press("BtnBackToStart"), "CommPortBox"},
    };
    makeWindow(config);
    for (const Step& step : factory) {
        SCOPED_TRACE(step.done);
        step.action();
        EXPECT_EQ(focused(), step.focus);
    }
}

} // namespace
