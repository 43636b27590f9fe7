#pragma once
// The window over a job object wired to a simulated unit in virtual time,
// with the window's own timer off and the question before Close answered
// by the test.

#include "app/gui/MainWindow.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/UnitFixture.h"

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <vector>

class WindowJobFixture : public UnitFixture {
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

    // Software Upload, Choose File and Start Upload through the window's
    // buttons.
    void startUploadThroughWindow(int records)
    {
        makeWindow();
        const std::string file = makeRecordFile("fw", records);
        button("Btn2Upload")->click();
        ASSERT_TRUE(runUntilIdle(100));
        ui.nextFile = file;
        button("BtnChooseFile")->click();
        ASSERT_TRUE(runUntilIdle(1000));
        button("BtnStartRun")->click();
    }

    // The same, up to half the records on the way.
    void uploadUntilRecords(int records)
    {
        startUploadThroughWindow(records);
        for (int i = 0; i < 20000 && form->upload().BlocksSent < records / 2; ++i)
            tick();
        ASSERT_EQ(form->upload().BlocksSent, records / 2);
    }
};
