// The window from the keyboard: the order Tab goes in, the control the
// focus is on after each button of a whole upload and a factory job, Enter
// on the focused button, F1 for the help of the screen, and the question
// box's keys.

#include "app/gui/QuestionBox.h"
#include "jobs/factory/TargetImages.h"
#include "tests/gui/WindowJobFixture.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

// Adds a way to name the focused control and to walk the Tab order from it.
class WindowKeyboardTest : public WindowJobFixture {
protected:
    // The control a focused widget belongs to (an editable box's text line
    // is its box).
    static QString controlOf(QWidget* widget)
    {
        // Spin boxes' inner line edits, unnamed widgets and any qt_ internal are climbed past to
        // the first named ancestor.
        static const std::set<QString> parts = {"qt_spinbox_lineedit", ""};
        while (widget && (parts.count(widget->objectName()) || widget->objectName().startsWith("qt_")))
            widget = widget->parentWidget();
        // (none) when nothing has focus or no named ancestor exists.
        return widget ? widget->objectName() : "(none)";
    }
    QString focused() { return controlOf(window->focusWidget()); }

    // Where Tab goes from the focused control, round to where it began.
    QStringList tabRound()
    {
        QStringList order{focused()};
        // Up to 30 Tabs: a round that never comes back to its start returns 31 names and fails the
        // comparison instead of looping.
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

    // After Software Upload the port and baud boxes and the Boot button drop out of the round.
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
    // press makes a step that checks the button is visible first; a failed ASSERT there ends only
    // that step's lambda, not the test.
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
    // Stops once five records are sent, or after 1000 ticks.
    auto sending = [this] {
        for (int i = 0; i < 1000 && form->upload().BlocksSent < 5; ++i)
            tick();
    };
    // While the job works the focus rests on Help; whenever it waits for the user it is on the
    // button needed next, and Go Back to Start returns it to the port box.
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
    // makeWindow drops the upload's window and makes a new job on a jumpered unit for the factory
    // steps.
    makeWindow(config);
    for (const Step& step : factory) {
        SCOPED_TRACE(step.done);
        step.action();
        EXPECT_EQ(focused(), step.focus);
    }
}

// Return and the keypad's Enter press the button the focus is on, not the
// one the job needs next: Capture File first, then through an upload.
TEST_F(WindowKeyboardTest, EnterPressesTheFocusedButton)
{
    struct Step {
        const char* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> pressed;
    };
    const std::string file = makeRecordFile("fw", 20);
    makeWindow();
    // Each step focuses its button, presses its key there and checks what that button does; Return
    // and keypad Enter alternate.
    const Step steps[] = {
        {"BtnCaptureFile", Qt::Key_Return, Qt::NoModifier, [this] { EXPECT_TRUE(form->CaptureEnabled()); }},
        {"Btn2Upload", Qt::Key_Enter, Qt::KeypadModifier,
         [this] {
             ASSERT_TRUE(runUntilIdle(100));
             EXPECT_TRUE(button("BtnChooseFile")->isVisible());
         }},
        {"BtnChooseFile", Qt::Key_Return, Qt::NoModifier,
         [this] {
             // ui.filters holds one entry once Choose File has been pressed by Return.
             EXPECT_EQ(ui.filters.size(), 1u);
             ASSERT_TRUE(runUntilIdle(1000));
             EXPECT_TRUE(button("BtnStartRun")->isVisible());
         }},
        {"BtnStartRun", Qt::Key_Enter, Qt::KeypadModifier,
         [this] {
             EXPECT_TRUE(form->talkingToUnit());
             ASSERT_TRUE(runUntilIdle(20000));
             EXPECT_TRUE(button("BtnRepeatUpload")->isVisible());
         }},
    };
    // Set before the loop so Choose File, pressed in the third step, gets this file.
    ui.nextFile = file;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        // Tab as the reason, so the focus is set as the keyboard would set it.
        button(step.button)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), step.button);
        QTest::keyClick(window->focusWidget(), step.key, step.modifiers);
        step.pressed();
    }
}

// F1 wherever the focus is opens the help at the screen's own topic, the
// one the Help button opens.
TEST_F(WindowKeyboardTest, F1OpensTheHelpOfTheScreenShown)
{
    struct Screen {
        const char* name;
        std::function<void()> reach;
        int topic;
    };
    const std::string file = makeRecordFile("fw", 20);
    auto idle = [this] { ASSERT_TRUE(runUntilIdle(20000)); };
    // The screens are reached one after another in one window, each from where the one before left
    // it; the factory screen needs a return to the start screen first.
    const Screen screens[] = {
        {"start", [] {}, 1},
        {"port open", [&] { button("Btn2Upload")->click(); idle(); }, 3},
        {"file ready", [&] { ui.nextFile = file; button("BtnChooseFile")->click(); idle(); }, 4},
        {"upload done", [&] { button("BtnStartRun")->click(); idle(); }, 5},
        {"factory", [&] { button("BtnBackToStart")->click(); button("BtnBoot")->click(); idle(); }, 9},
    };
    makeWindow();
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        screen.reach();
        // F1 and then the Help button each record a topic; both must be the screen's.
        ui.helpTopics.clear();
        QTest::keyClick(window->focusWidget(), Qt::Key_F1);
        button("BtnHelp")->click();
        ASSERT_EQ(ui.helpTopics.size(), 2u) << "from " << focused().toStdString();
        EXPECT_EQ(ui.helpTopics[0], screen.topic);
        EXPECT_EQ(ui.helpTopics[1], screen.topic);
    }
}

// The question before leaving a unit opens on No: Enter there and Escape
// anywhere answer No; Enter on Yes answers yes.
TEST(QuestionBox, EnterPressesTheFocusedAnswerAndEscapeIsNo)
{
    testApplication();
    struct Case {
        const char* name;
        QMessageBox::StandardButton focus; // NoButton: where the box put it
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool yes;
    };
    const Case cases[] = {
        {"Enter where it opens", QMessageBox::NoButton, Qt::Key_Return, Qt::NoModifier, false},
        {"Escape where it opens", QMessageBox::NoButton, Qt::Key_Escape, Qt::NoModifier, false},
        {"Enter on Yes", QMessageBox::Yes, Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter on Yes", QMessageBox::Yes, Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Escape on Yes", QMessageBox::Yes, Qt::Key_Escape, Qt::NoModifier, false},
        {"keypad Enter on No", QMessageBox::No, Qt::Key_Enter, Qt::KeypadModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool answeredByKey = false;
        QString focusedAtOpening;
        // Zero-delay timer: it fires inside askYesNo's modal loop, once the box is up.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The focused button's text at opening, before any change below.
            focusedAtOpening = box->focusWidget() ? box->focusWidget()->property("text").toString() : QString();
            if (c.focus != QMessageBox::NoButton)
                box->button(c.focus)->setFocus(Qt::TabFocusReason);
            // Keys go to the focused widget, or to the box when nothing in it has focus.
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key, c.modifiers);
            // A hidden box means the key answered it.
            answeredByKey = !box->isVisible();
            // Never left open: the test would wait for ever.
            if (!answeredByKey)
                box->reject();
        });
        // Blocks in the box's loop until the key or reject closes it.
        const bool yes = askYesNo(nullptr, "Test", "Close anyway?");
        EXPECT_TRUE(answeredByKey);
        // & marks a mnemonic in the button text; without it the box must open on No in every case.
        EXPECT_EQ(focusedAtOpening.remove('&'), "No");
        EXPECT_EQ(yes, c.yes);
    }
}

} // namespace
