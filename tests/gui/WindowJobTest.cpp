// The window during a job with the simulated unit: the time left beside the
// progress, and Close while the unit is being written.

#include "app/gui/MainWindow.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/UnitFixture.h"

#include "GuiTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString closeQuestion =
    "An upload is running. Closing now leaves the unit without working firmware. Close anyway?";

class WindowJobTest : public UnitFixture {
protected:
    std::unique_ptr<MainWindow> window;
    std::vector<QString> questions;
    bool answerYes = false;

    void makeWindow(sim::UnitConfig config = {})
    {
        testApplication();
        window.reset();
        makeForm(std::move(config));
        form->setJobLog(home.file("uploads.jsonl"), "test");
        window = std::make_unique<MainWindow>(
            *form, clock, [](const std::string&) { return QString(); }, false);
        window->setCloseQuestion([this](const QString& text) {
            questions.push_back(text);
            return answerYes;
        });
        window->show();
    }
    void TearDown() override { window.reset(); }

    QString label(const char* name) { return window->findChild<QLabel*>(name)->text(); }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }

    // Software Upload through the window's buttons, up to records on the way.
    void uploadUntilRecords(int records)
    {
        makeWindow();
        const std::string file = makeRecordFile("fw", records);
        button("Btn2Upload")->click();
        ASSERT_TRUE(runUntilIdle(100));
        ui.nextFile = file;
        button("BtnChooseFile")->click();
        ASSERT_TRUE(runUntilIdle(1000));
        button("BtnStartRun")->click();
        for (int i = 0; i < 20000 && form->upload().BlocksSent < records / 2; ++i)
            tick();
        ASSERT_EQ(form->upload().BlocksSent, records / 2);
    }
};

TEST_F(WindowJobTest, TimeLeftShowsBesideTheGaugeAndGoesAtTheEnd)
{
    uploadUntilRecords(200);
    // One record a tick is 20 a second: 100 records to go take 5 s.
    EXPECT_EQ(label("RunTimeLeft"), "00:05 left");
    QWidget* gauge = window->findChild<QWidget*>("Gauge");
    QWidget* timeLeft = window->findChild<QWidget*>("RunTimeLeft");
    EXPECT_TRUE(timeLeft->isVisible());
    EXPECT_EQ(timeLeft->geometry().center().y(), gauge->geometry().center().y());
    EXPECT_GE(timeLeft->geometry().left(), gauge->geometry().right());

    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(label("RunTimeLeft"), "");
}

TEST_F(WindowJobTest, TimeLeftShowsOnTheFactoryScreen)
{
    sim::UnitConfig config;
    config.jumpersFitted = true;
    config.expectedLoader2 = bootstrap::Loader2Bytes();
    makeWindow(config);
    button("BtnBoot")->click();
    ASSERT_TRUE(runUntilIdle(100));
    button("BtnGoOn")->click();
    for (int i = 0; i < 20000 && form->upload().BlocksSent < 10; ++i)
        tick();
    ASSERT_EQ(form->upload().BlocksSent, 10);
    EXPECT_TRUE(window->findChild<QWidget*>("FactoryTimeLeft")->isVisible());
    EXPECT_TRUE(label("FactoryTimeLeft").endsWith(" left")) << label("FactoryTimeLeft").toStdString();
}

TEST_F(WindowJobTest, ClosingDuringAnUploadAsksFirst)
{
    struct Case {
        const char* name;
        bool byButton; // else by the window frame (or Alt+F4)
        bool yes;
    };
    const Case cases[] = {
        {"Close, no", true, false},
        {"Close, yes", true, true},
        {"frame, no", false, false},
        {"frame, yes", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        ui.closeRequests = 0;
        uploadUntilRecords(100);
        form->BtnCaptureFileClick();
        ASSERT_TRUE(form->CaptureEnabled());
        answerYes = c.yes;
        if (c.byButton)
            button("BtnClose")->click();
        else
            window->close();

        EXPECT_EQ(questions, std::vector<QString>{closeQuestion});
        if (!c.yes) {
            EXPECT_TRUE(form->talkingToUnit());
            EXPECT_TRUE(form->CaptureEnabled());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(ui.closeRequests, 0);
            const int sent = form->upload().BlocksSent;
            tick();
            tick();
            EXPECT_GT(form->upload().BlocksSent, sent) << "the upload goes on";
            continue;
        }
        EXPECT_FALSE(form->talkingToUnit());
        EXPECT_EQ(form->job().SeqState, 0);
        EXPECT_FALSE(form->CaptureEnabled());
        EXPECT_FALSE(form->Serial1.Active());
        EXPECT_NE(home.read("Capture.txt").find("interrupted"), std::string::npos);
        EXPECT_NE(home.read("uploads.jsonl").find("\"interrupted\""), std::string::npos) << home.read("uploads.jsonl");
        if (c.byButton)
            EXPECT_EQ(ui.closeRequests, 1);
        else
            EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(WindowJobTest, ClosingWhenIdleAsksNothing)
{
    makeWindow();
    button("BtnClose")->click();
    EXPECT_EQ(ui.closeRequests, 1);
    button("Btn2Upload")->click();
    ASSERT_TRUE(runUntilIdle(100));
    window->close();
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(window->isVisible());
}

} // namespace
