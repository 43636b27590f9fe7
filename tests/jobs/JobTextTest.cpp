// The job tells every line of its text as an event with its role, in the
// order it sets them, and the screen shows the same lines.

#include "app/gui/ButtonRequests.h"
#include "jobs/JobObservers.h"
#include "jobs/factory/TargetImages.h"
#include "tests/support/CaseName.h"
#include "tests/support/UnitFixture.h"

#include <map>
#include <ostream>
#include <utility>

namespace {

// Names roles for failure messages; "?" covers a value outside the listed ones.
const char* roleName(TextRole role)
{
    switch (role) {
    case TextRole::Status: return "Status";
    case TextRole::Detail: return "Detail";
    case TextRole::Result: return "Result";
    case TextRole::Prompt: return "Prompt";
    case TextRole::Progress: return "Progress";
    case TextRole::Advice: return "Advice";
    case TextRole::Estimate: return "Estimate";
    case TextRole::History: return "History";
    }
    return "?";
}

// What a reader of the job's text sees: the lines shown (a hidden line or a
// blanked one says nothing), and the history as it grows.
struct Said {
    TextScreen screen;
    TextRole role;
    std::string text;
    // The defaulted comparison lets whole lists of Said be compared with EXPECT_EQ.
    bool operator==(const Said&) const = default;
};

// gtest finds PrintTo beside the type and uses it to print a Said in failure output, as in Upload
// Status "Opening Com Port...".
void PrintTo(const Said& said, std::ostream* os)
{
    *os << (said.screen == TextScreen::Upload ? "Upload " : "Factory ") << roleName(said.role) << " \"" << said.text
        << "\"";
}

// Keeps every JobText event in the order the job tells them.
class TextRecorder : public JobObserver {
public:
    std::vector<JobText> events;
    void jobText(const JobText& text) override { events.push_back(text); }
    void jobEnded(const JobResult&) override {}

    std::vector<Said> said() const
    {
        std::vector<Said> lines;
        for (const JobText& e : events) {
            // History additions and restarts always count; a Set counts only when visible and not
            // empty; replacing the last history line never counts.
            const bool shown = e.change == JobText::Change::HistoryAdded ||
                               e.change == JobText::Change::HistoryRestarted ||
                               (e.change == JobText::Change::Set && e.visible && !e.text.empty());
            if (shown)
                lines.push_back({e.screen, e.role, e.text});
        }
        return lines;
    }
};

// Short names for the screens in the case tables.
constexpr TextScreen U = TextScreen::Upload;
constexpr TextScreen F = TextScreen::Factory;

// Declared ahead so JobCase can hold a function taking the fixture.
class JobTextTest;

// unit may be null, leaving the default unit; run drives the job; expected lists what the reader
// should see, in order.
struct JobCase {
    const char* name;
    std::function<void(sim::UnitConfig&)> unit;
    std::function<void(JobTextTest&)> run;
    std::vector<Said> expected;
};

// Names a parameter by its case name in test output.
void PrintTo(const JobCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobTextTest : public UnitFixture, public ::testing::WithParamInterface<JobCase> {
public:
    TextRecorder text;
    // Declared after text, so the subscription ends before the recorder is destroyed.
    JobObservers::Subscription subscription;

    void start(sim::UnitConfig config)
    {
        makeForm(std::move(config));
        // Subscribed right after the form is made, before any job runs, so no text is missed.
        subscription = form->subscribe(text);
    }

    void upload(int records)
    {
        startUpload(makeRecordFile("fw", records));
        ASSERT_TRUE(runUntilIdle(20000));
    }

    void convert()
    {
        // A short .H86 file written into the program directory, then converted.
        home.write("fw.h86", ":100000000102030405060708090A0B0C0D0E0F1068\n:00000001FF\n");
        form->setPrepareAtOnce(true);
        form->StartConversion(home.file("fw.h86"));
        ASSERT_TRUE(runUntilIdle(1000));
    }

    void factory()
    {
        // Factory Bootstrap Upload, then Proceed once the port is open.
        pressButton(*form, "BtnBoot");
        ASSERT_TRUE(runUntilIdle(100));
        pressButton(*form, "BtnGoOn");
        ASSERT_TRUE(runUntilIdle(5000));
    }

    // The last text told for each line is what its label shows.
    void expectScreenShowsTheText()
    {
        // Each line's label on the view; any text told for a line not listed here fails the check
        // below.
        const std::map<std::pair<TextScreen, TextRole>, const Control*> labels = {
            {{U, TextRole::Status}, &form->View.Label12},  {{U, TextRole::Detail}, &form->View.Label8},
            {{U, TextRole::Result}, &form->View.Label15},  {{U, TextRole::Prompt}, &form->View.Label4},
            {{U, TextRole::Progress}, &form->View.Label2}, {{U, TextRole::Advice}, &form->View.Label10},
            {{F, TextRole::Prompt}, &form->View.Label1},   {{F, TextRole::Advice}, &form->View.Label16},
            {{F, TextRole::Estimate}, &form->View.Label19}};
        std::map<std::pair<TextScreen, TextRole>, const JobText*> last;
        std::vector<std::string> history;
        for (const JobText& e : text.events) {
            switch (e.change) {
            case JobText::Change::Set: last[{e.screen, e.role}] = &e; break;
            case JobText::Change::HistoryAdded: history.push_back(e.text); break;
            // Replacing the last line of an empty history adds it as the first line.
            case JobText::Change::HistoryLastReplaced:
                if (history.empty())
                    history.push_back(e.text);
                else
                    history.back() = e.text;
                break;
            // A restart leaves only its own text.
            case JobText::Change::HistoryRestarted: history = {e.text}; break;
            }
        }
        // A line set without telling shows here: its label differs from the
        // last text told, or from a fresh screen's when none was told.
        const ViewModel fresh;
        for (const auto& [line, label] : labels) {
            const Control* initial = fresh.find(label->name());
            const auto told = last.find(line);
            const std::string text = told != last.end() ? told->second->text : initial->caption();
            const bool visible = told != last.end() ? told->second->visible : initial->visible();
            EXPECT_EQ(label->caption(), text) << label->name();
            EXPECT_EQ(label->visible(), visible) << label->name();
        }
        // Every line the job told must be one of the mapped labels.
        for (const auto& [line, e] : last)
            EXPECT_TRUE(labels.count(line)) << roleName(line.second);
        // The history box must hold the history as rebuilt from the events.
        EXPECT_EQ(form->View.FUpHist.lines(), history);
    }
};

TEST_P(JobTextTest, EventsCarryTheTextsAndRolesInOrder)
{
    sim::UnitConfig config;
    // unit is optional, so it is only called when set.
    if (GetParam().unit)
        GetParam().unit(config);
    start(std::move(config));
    GetParam().run(*this);
    std::vector<Said> expected = GetParam().expected;
    // Only the first {home} in a line is replaced; 6 is its length, so {home}fw.BIN becomes the
    // home path followed by fw.BIN.
    for (Said& said : expected)
        if (const auto at = said.text.find("{home}"); at != std::string::npos)
            said.text.replace(at, 6, home.path());
    // First the events, then that the screen agrees with them.
    EXPECT_EQ(text.said(), expected);
    expectScreenShowsTheText();
}

// Jumpers fitted and the second loader the unit expects, for the factory job.
void jumpered(sim::UnitConfig& config)
{
    config.jumpersFitted = true;
    config.expectedLoader2 = bootstrap::Loader2Bytes();
}

// Upload-screen lines of each role; history lines belong to the factory screen.
Said status(const std::string& text)
{
    return {U, TextRole::Status, text};
}
Said detail(const std::string& text)
{
    return {U, TextRole::Detail, text};
}
Said result(const std::string& text)
{
    return {U, TextRole::Result, text};
}
Said prompt(const std::string& text)
{
    return {U, TextRole::Prompt, text};
}
Said progress(const std::string& text)
{
    return {U, TextRole::Progress, text};
}
Said advice(const std::string& text)
{
    return {U, TextRole::Advice, text};
}
Said history(const std::string& text)
{
    return {F, TextRole::History, text};
}

// Joins the parts in order into one list.
std::vector<Said> lines(std::initializer_list<std::vector<Said>> parts)
{
    std::vector<Said> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "Sending block 1 of n..." up to block last.
std::vector<Said> blocks(int last, int n)
{
    std::vector<Said> all;
    // blocks(2, 3) gives "Sending block 1 of 3..." and "Sending block 2 of 3...".
    for (int i = 1; i <= last; ++i)
        all.push_back(progress("Sending block " + std::to_string(i) + " of " + std::to_string(n) + "..."));
    return all;
}

// From the port opened at 38400 baud to the first record of n.
std::vector<Said> uploadStart(int n)
{
    // uploadStart(3) ends its detail line with "Upload will be 3 blocks, less than 1 minute".
    return {status("Opening Com Port..."),
            status("Port is open on Com 1 at 38400 baud"),
            result("THE UNIT MUST BE OFF"),
            prompt("Click on <Start Upload> button"),
            detail("Upload will be " + std::to_string(n) + " blocks, less than 1 minute"),
            progress("POWER UP THE UNIT, NOW"),
            advice("DO NOT INTERRUPT UPLOAD")};
}

// The boot block's exchange up to the first record, as the upload screen
// and the history tell it.
std::vector<Said> bootBlockStart()
{
    // History and upload-screen progress are told in turn for each stage of the boot block.
    return {history("Got U,READY handshake"),
            history("Sending GO"),
            progress("Got READY, sending GO..."),
            history("Erasing..."),
            progress("Erasing..."),
            history("Erase complete"),
            progress("Erase complete..."),
            history("Sending FlashCode..."),
            history("Sending Lines...")};
}

// Four jobs: a three-record upload, a conversion of the .H86 file, an upload on a unit set to fail
// at request 2 so only block 1 of 3 is told, and a factory job that sends 45 blocks.
std::vector<JobCase> jobCases()
{
    // Cases list the lines in the order told; the helpers build the shared stretches so the
    // upload, failure and factory cases repeat them exactly.
    return {
        {"smallUpload", nullptr, [](JobTextTest& t) { t.upload(3); },
         lines({uploadStart(3),
                bootBlockStart(),
                blocks(3, 3),
                {result("Upload done..."), result("Software Upload complete"),
                 advice("Program complete. <Go back to Start> or <Close>"), prompt("Upload time was 00:02 minutes")}})},
        {"conversion",
         nullptr,
         [](JobTextTest& t) { t.convert(); },
         {status("Preparing input file, please wait ..."), detail("Emptying binary file:  {home}fw.BIN ..."),
          detail("Processing .H86 input file to .BIN binary file ..."),
          detail("Processing .BIN file to .TUF format ..."), status("Data file conversion complete, chksum=F098"),
          result("THE UNIT MUST BE OFF"), prompt("Click on <Start Upload> button"),
          detail("Upload will be 1 blocks, less than 1 minute")}},
        {"failedUpload", [](sim::UnitConfig& c) { c.failAtRequest = 2; }, [](JobTextTest& t) { t.upload(3); },
         lines({uploadStart(3),
                bootBlockStart(),
                blocks(1, 3),
                {progress("Upload failed"), result("Software upload halted"), advice("Click on <Close> button")}})},
        {"factory", jumpered, [](JobTextTest& t) { t.factory(); },
         lines({{history("Opening Com Port 1..."),
                 {F, TextRole::Prompt,
                  "With power off, put a jumper on the Bootstrap Enable header (JP2) and a jumper on the Bootblock "
                  "Unprotect header (JP3)"},
                 {F, TextRole::Advice, "Turn the Unit power on, then click on <Proceed>"},
                 {F, TextRole::Estimate, "Factory Upload will take about 19 seconds"},
                 history("Port is open on Com 1 at 19200 baud"),
                 {F, TextRole::Advice, "DO NOT INTERRUPT UPLOAD"},
                 history("Establishing comms with the C161 chip..."),
                 history("Got correct response from C161 chip"),
                 history("Sending Loader 1..."),
                 history("Loader 1 complete"),
                 history("Sending Loader 2..."),
                 history("Loader 2 complete"),
                 history("Sending Bootstrap..."),
                 history("Sending Lines..."),
                 history("Bootstrap Upload complete"),
                 history("Changing baudrate to 38400..."),
                 history("Emptying binary file..."),
                 history("Binary file emptied"),
                 history("Processing .h86 to .bin format..."),
                 history(".bin complete"),
                 history("Processing .bin to .tuf format..."),
                 history(".tuf complete"),
                 history("Checksum is 4CE9"),
                 // The flash code goes up by the boot block's steps, which
                 // set the upload screen's lines behind the factory screen.
                 advice("DO NOT INTERRUPT UPLOAD")},
                bootBlockStart(),
                blocks(45, 45),
                {result("Upload done..."),
                 history("FlashCode Upload complete"),
                 history(" "),
                 history("Factory Upload completed in 13 seconds"),
                 {F, TextRole::Prompt, "Turn off power to the Unit and remove the Bootstrap jumpers JP2 and JP3"},
                 {F, TextRole::Advice, "Click on <Go Back to Start> to upload main Application Software"}}})},
    };
}

// CaseName is the name generator for the instances.
INSTANTIATE_TEST_SUITE_P(Jobs, JobTextTest, ::testing::ValuesIn(jobCases()), CaseName());

} // namespace
