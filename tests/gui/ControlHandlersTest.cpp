// Every button and check box of the view model reaches its handler in the
// core when its widget in the window is clicked.

#include "tests/gui/WindowFixture.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// control is the name looked up in the window, and it is also the test's name.
struct HandlerCase {
    std::string control;
    // Brings the core to where the handler has something to do.
    std::function<void(JobControls&)> setUp;
    // What only the handler does: false when it did not run.
    std::function<bool(JobControls&, const RecordingUi&)> ran;
};

// PrintTo lets gtest show a case by its control name.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.control; }

const std::vector<HandlerCase>& handlerCases()
{
    // Built once and shared by the parameterized suite and the table test, so both see the same
    // names.
    static const std::vector<HandlerCase> cases = {
        {"Btn2Upload", [](JobControls&) {},
         [](JobControls& core, const RecordingUi&) { return core.job().SeqState == 5 && core.View.MainBox.visible(); }},
        {"BtnBoot", [](JobControls&) {},
         [](JobControls& core, const RecordingUi&) { return core.job().SeqState == 5 && core.View.FactoryBox.visible(); }},
        {"BtnGoOn", [](JobControls& core) { core.View.BtnGoOn.show(); },
         [](JobControls& core, const RecordingUi&) { return core.job().SeqState == 544; }},
        {"BtnStartRun", [](JobControls& core) { core.View.BtnStartRun.show(); },
         [](JobControls& core, const RecordingUi&) {
             return !core.View.BtnStartRun.visible() && core.View.Label10.caption() == "DO NOT INTERRUPT UPLOAD";
         }},
        {"BtnChooseFile", [](JobControls& core) { core.View.BtnChooseFile.show(); },
         [](JobControls&, const RecordingUi& ui) { return ui.filters.size() == 1; }},
        // No record file has been prepared: the handler says so.
        {"BtnRepeatUpload", [](JobControls& core) { core.View.BtnRepeatUpload.show(); },
         [](JobControls&, const RecordingUi& ui) { return ui.errors.size() == 1; }},
        {"BtnBackToStart",
         [](JobControls& core) {
             core.View.OpeningBox.hide();
             core.View.BtnBackToStart.show();
         },
         [](JobControls& core, const RecordingUi&) { return core.View.OpeningBox.visible(); }},
        {"BtnHelp", [](JobControls&) {},
         [](JobControls&, const RecordingUi& ui) { return ui.helpTopics == std::vector<int>{1}; }},
        {"BtnClose", [](JobControls&) {}, [](JobControls&, const RecordingUi& ui) { return ui.closeRequests == 1; }},
        {"BtnCaptureFile", [](JobControls&) {}, [](JobControls& core, const RecordingUi&) { return core.CaptureEnabled(); }},
        {"ChkFastTransfer", [](JobControls& core) { core.View.ChkFastTransfer.show(); },
         [](JobControls& core, const RecordingUi&) { return core.job().FastTransfer; }},
    };
    return cases;
}

class ControlHandlersTest : public WindowFixture, public ::testing::WithParamInterface<HandlerCase> {
protected:
    void SetUp() override
    {
        // The callback passed here returns an empty QString for any name.
        makeWindow(testDevice, [](const std::string&) { return QString(); });
        window->show();
    }
};

TEST_P(ControlHandlersTest, ClickReachesTheHandler)
{
    const HandlerCase& c = GetParam();
    c.setUp(*core);
    // Checking before the click shows that the effect comes from the click, not from setUp or from
    // opening the window.
    ASSERT_FALSE(c.ran(*core, ui)) << "the handler's effect is there before the click";
    // qobject_cast gives null both for a missing widget and for one that is not a QAbstractButton,
    // so either case fails the assertion.
    auto* button = qobject_cast<QAbstractButton*>(window->widgetFor(c.control));
    ASSERT_NE(button, nullptr) << c.control << " has no button in the window";
    // click() emits the button's clicked signal as a user's click would, so the window's
    // connection to the core is what gets tested.
    button->click();
    EXPECT_TRUE(c.ran(*core, ui)) << c.control << " did not reach its handler";
}

// Each instance is named after its control, so a failure names the button.
INSTANTIATE_TEST_SUITE_P(EveryButtonAndCheckBox, ControlHandlersTest, ::testing::ValuesIn(handlerCases()),
                         [](const auto& test) { return test.param.control; });

// A button or check box added to the view model needs its row above.
TEST(ControlHandlersTable, NamesEveryButtonAndCheckBoxOfTheViewModel)
{
    ViewModel view;
    std::set<std::string> inTable;
    for (const HandlerCase& c : handlerCases())
        inTable.insert(c.control);
    std::set<std::string> inView;
    // Only buttons and check boxes need a row; other control kinds are left out.
    for (const Control* control : view.controls())
        if (control->kind() == Control::Kind::Button || control->kind() == Control::Kind::CheckBox)
            inView.insert(control->name());
    // The sets must be equal, so a row without a control fails just as a control without a row
    // does.
    EXPECT_EQ(inTable, inView);
}

} // namespace
