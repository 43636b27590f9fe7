// The window's screens drawn from a job's events alone: scenes, verdicts and
// progress fed to the presenter, the view read back.

#include "jobs/ViewModel.h"
#include "jobs/screen/ScreenPresenter.h"
#include "tests/support/Platform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class ScreenPresenterTest : public ::testing::Test {
protected:
    ViewModel view;
    // The presenter is built on this view and writes into it, so each test reads its results
    // straight from the view's controls.
    ScreenPresenter presenter{view};
};

TEST_F(ScreenPresenterTest, VerdictsColourTheResultLine)
{
    struct Case {
        JobVerdict verdict;
        Colour colour;
    };
    // Match and Current colour the result line green, while Different and NoChecksum colour it
    // red.
    for (const Case& c : {Case{JobVerdict::Match, Colour::Green}, Case{JobVerdict::Current, Colour::Green},
                          Case{JobVerdict::Different, Colour::Red}, Case{JobVerdict::NoChecksum, Colour::Red}}) {
        // The detail line is set blue before each verdict, so the black check shows that the
        // verdict itself reset it.
        view.Label8.setColour(Colour::Blue);
        presenter.jobVerdict(c.verdict);
        // The verdict is streamed as a number to label a failing case.
        EXPECT_EQ(view.Label15.colour(), c.colour) << static_cast<int>(c.verdict);
        EXPECT_EQ(view.Label8.colour(), Colour::Black);
    }
}

TEST_F(ScreenPresenterTest, AStoppedUploadOffersRepeatOnlyWhereItMay)
{
    for (bool offerRepeat : {true, false}) {
        // Both buttons are hidden first, so their visibility afterwards comes from the scene
        // alone. Going back is always offered, while repeating follows the scene's third field.
        view.BtnBackToStart.hide();
        view.BtnRepeatUpload.hide();
        presenter.jobScene({JobScene::Kind::UploadStopped, 0, offerRepeat});
        EXPECT_TRUE(view.BtnBackToStart.visible());
        EXPECT_EQ(view.BtnRepeatUpload.visible(), offerRepeat);
    }
}

TEST_F(ScreenPresenterTest, TheGaugeFollowsTheRecordsAndNothingElse)
{
    // The scene's second field is the record count, which becomes the gauge's maximum.
    presenter.jobScene({JobScene::Kind::RecordsStarting, 2000});
    EXPECT_TRUE(view.Gauge.visible());
    EXPECT_EQ(view.Gauge.maxValue(), 2000);
    // A records progress event moves the gauge to its done count, here 17 of 2000.
    presenter.jobProgress({JobProgress::Phase::Records, 17, 2000, "Sending block 17 of 2000...", 0});
    EXPECT_EQ(view.Gauge.progress(), 17);
    // The factory job's bootstrap lines are no records.
    presenter.jobProgress({JobProgress::Phase::BootstrapLines, 50, 0, "Sending line 50...", 0});
    EXPECT_EQ(view.Gauge.progress(), 17);
    // The written scene hides the gauge again.
    presenter.jobScene({JobScene::Kind::UploadWritten});
    EXPECT_FALSE(view.Gauge.visible());
}

TEST_F(ScreenPresenterTest, AnUploadUnderWayOffersNoButtonUntilItEnds)
{
    // Ready shows the start button with the result line in red.
    presenter.jobScene({JobScene::Kind::UploadReady});
    EXPECT_TRUE(view.BtnStartRun.visible());
    EXPECT_EQ(view.Label15.colour(), Colour::Red);
    // Starting hides both buttons and marks the advice line red at size 14. Finished brings back
    // blue at size 12 with back and repeat buttons.
    presenter.jobScene({JobScene::Kind::UploadStarting});
    EXPECT_FALSE(view.BtnStartRun.visible());
    EXPECT_FALSE(view.BtnBackToStart.visible());
    EXPECT_EQ(view.Label10.colour(), Colour::Red);
    EXPECT_EQ(view.Label10.fontSize(), 14);
    presenter.jobScene({JobScene::Kind::UploadFinished});
    EXPECT_TRUE(view.BtnBackToStart.visible());
    EXPECT_TRUE(view.BtnRepeatUpload.visible());
    EXPECT_EQ(view.Label10.colour(), Colour::Blue);
    EXPECT_EQ(view.Label10.fontSize(), 12);
}

TEST_F(ScreenPresenterTest, TheConversionImagesJumperNoteShowsOnlyForIt)
{
    for (bool conversionImage : {true, false}) {
        // The scene's fourth field marks a conversion image, and only then is the jumper note
        // shown beside the go-on button.
        presenter.jobScene({JobScene::Kind::FactoryWaiting, 0, false, conversionImage});
        EXPECT_EQ(view.LblConvJP3.visible(), conversionImage);
        EXPECT_TRUE(view.BtnGoOn.visible());
        // Starting the factory job hides the note and the button, whichever way the waiting scene
        // set them.
        presenter.jobScene({JobScene::Kind::FactoryStarting});
        EXPECT_FALSE(view.LblConvJP3.visible());
        EXPECT_FALSE(view.BtnGoOn.visible());
    }
}

TEST_F(ScreenPresenterTest, EachRoleOfTextHasItsLineOnItsScreen)
{
    struct Case {
        TextScreen screen;
        TextRole role;
        // A reference to the control is kept so the table can name each screen line directly.
        const Control& line;
    };
    const TextScreen U = TextScreen::Upload;
    const TextScreen F = TextScreen::Factory;
    for (const Case& c : {Case{U, TextRole::Status, view.Label12}, Case{U, TextRole::Detail, view.Label8},
                          Case{U, TextRole::Result, view.Label15}, Case{U, TextRole::Prompt, view.Label4},
                          Case{U, TextRole::Progress, view.Label2}, Case{U, TextRole::Advice, view.Label10},
                          Case{F, TextRole::Prompt, view.Label1}, Case{F, TextRole::Advice, view.Label16},
                          Case{F, TextRole::Estimate, view.Label19}}) {
        // Text and visibility are set independently: the first call gives text but hides the line,
        // and the second clears the text yet shows it.
        presenter.jobText({c.screen, c.role, JobText::Change::Set, "told", false});
        EXPECT_EQ(c.line.caption(), "told") << c.line.name();
        EXPECT_FALSE(c.line.visible()) << c.line.name();
        presenter.jobText({c.screen, c.role, JobText::Change::Set, "", true});
        EXPECT_EQ(c.line.caption(), "") << c.line.name();
        EXPECT_TRUE(c.line.visible()) << c.line.name();
    }
    // A role a screen does not have is this program's fault, never a
    // silent line.
    EXPECT_THROW(presenter.jobText({F, TextRole::Status, JobText::Change::Set, "x", true}), std::logic_error);
}

TEST_F(ScreenPresenterTest, TheHistoryGrowsAndItsLastLineMoves)
{
    const TextScreen F = TextScreen::Factory;
    // Restarting begins the history with one line, adding appends a line, and replacing overwrites
    // the last, so three events leave two lines.
    presenter.jobText({F, TextRole::History, JobText::Change::HistoryRestarted, "Opening Com Port 1...", true});
    presenter.jobText({F, TextRole::History, JobText::Change::HistoryAdded, "Sending line 1...", true});
    presenter.jobText({F, TextRole::History, JobText::Change::HistoryLastReplaced, "Sending line 2...", true});
    EXPECT_EQ(view.FUpHist.lines().size(), 2u);
    EXPECT_EQ(view.FUpHist.line(0), "Opening Com Port 1...");
    EXPECT_EQ(view.FUpHist.line(1), "Sending line 2...");
}

TEST_F(ScreenPresenterTest, TheSavedPortFillsTheOpeningScreenAsTheBoxesTakeIt)
{
    struct Case {
        std::string port;
        std::string shown;
    };
    const std::string typed = platform::typedPortName();
    for (const Case& c : {Case{"5", "5"}, Case{typed, typed}, Case{"", ""}}) {
        // "1" is selected before each case, so what the box shows afterwards comes from the loaded
        // scene alone. An empty saved port empties the box rather than keeping "1".
        view.CommPortBox.selectItem("1");
        JobScene loaded{JobScene::Kind::PortsLoaded};
        loaded.port = c.port;
        loaded.baud = "38400";
        presenter.jobScene(loaded);
        EXPECT_EQ(view.CommPortBox.text(), c.shown) << c.port;
        EXPECT_EQ(view.BaudRateBox.text(), "38400");
    }
}

} // namespace
