/*
 * Tests capture logging in three parts. EscapeCaptureText is checked on control characters, FAC=
 * messages and the length cut. CaptureFile is checked on its stamped lines, dropped repeats,
 * appending on reopen, record dumps and failures reported only once. The form's capture button and
 * status label are checked as they follow the capture state, including after a failed write and on
 * closing.
 */
#include "app/gui/ButtonRequests.h"
#include "capture/CaptureFile.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/CaseName.h"

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

// Lets gtest name a failing parameter by its name field instead of printing the whole struct.
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, Escapes)
{
    EXPECT_EQ(EscapeCaptureText(GetParam().text), GetParam().escaped);
}

// Exact outputs are pinned: for five line feeds and seven returns the final one stays raw, and any
// FAC= text becomes a fixed mode message, but only in upper case. Output stops at 255 characters,
// so the line feed after 254 letters leaves only its opening bracket.
INSTANTIATE_TEST_SUITE_P(Texts, EscapeTest,
                         ::testing::Values(EscapeCase{"crlf", "[in]ERASING\r\n", "[in]ERASING[cr][lf]"},
                                           EscapeCase{"fiveLineFeeds", "\n\n\n\n\n", "[lf][lf][lf][lf]\n"},
                                           EscapeCase{"sevenReturns", "\r\r\r\r\r\r\r", "[cr][cr][cr][cr][cr][cr]\r"},
                                           EscapeCase{"factoryEnabled", "[in]>0000/FAC=E OK", " Factory mode enabled"},
                                           EscapeCase{"factoryDisabled", "[out]FAC=D x", " Factory mode disabled"},
                                           EscapeCase{"factoryOther", "[in]FAC=1", " Factory mode message accepted"},
                                           EscapeCase{"factoryCaseCounts", "[in]fac=E ", "[in]fac=E "},
                                           EscapeCase{"cutAt255", std::string(254, 'a') + "\n",
                                                      std::string(254, 'a') + "["}),
                         CaseName());

class CaptureFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // A fixed clock text makes every time stamp in the expected logs predictable.
    CaptureFile capture{[] { return "2:05:07 PM"; }};

    std::string log() const { return dir.read("Capture.txt"); }
};

TEST_F(CaptureFileTest, WritesStampedLinesAndDropsImmediateRepeats)
{
    EXPECT_TRUE(capture.ToggleCapture(dir.file("Capture.txt")));
    capture.CaptureLine("GO\r", "[out]");
    // An identical line right after the previous one is dropped; the same text after a different
    // line is written again.
    capture.CaptureLine("GO\r", "[out]");
    capture.CaptureLine("55", "[pn]");
    capture.CaptureLine("GO\r", "[out]");
    // An empty line with an empty prefix adds nothing to the log.
    capture.CaptureLine("", "");
    capture.CloseCapture();
    EXPECT_EQ(log(), "[start]\r\n2:05:07 PM[out]GO[cr]\r\n2:05:07 PM[pn]55\r\n2:05:07 PM[out]GO[cr]\r\n");
}

TEST_F(CaptureFileTest, TurningOnAgainAppendsAndKeepsTheLastLine)
{
    capture.ToggleCapture(dir.file("Capture.txt"));
    capture.CaptureLine("0", "[pn]");
    // The second toggle turns capture off and returns false. The line captured while off is not
    // written, and LastCaptureLine still gives the last line written.
    EXPECT_FALSE(capture.ToggleCapture(dir.file("Capture.txt")));
    capture.CaptureLine("1", "[pn]");
    EXPECT_EQ(capture.LastCaptureLine(), "[pn]0");
    capture.ToggleCapture(dir.file("Capture.txt"));
    // After turning on again a new [start] is appended, and "0" is dropped as a repeat of the last
    // line captured before capture went off.
    capture.CaptureLine("0", "[pn]");
    capture.CaptureLine("5", "[pn]");
    capture.CloseCapture();
    EXPECT_EQ(log(), "[start]\r\n2:05:07 PM[pn]0\r\n[start]\r\n2:05:07 PM[pn]5\r\n");
}

TEST_F(CaptureFileTest, RecordDumpShowsAddressChecksumAndHexData)
{
    // The record is 6 address characters, 128 data bytes and 1 checksum byte, 135 bytes in all.
    uint8_t record[135];
    std::memcpy(record, "000080", 6);
    for (int i = 0; i < 128; ++i)
        record[6 + i] = static_cast<uint8_t>(i == 0 ? 0x0A : i);
    record[134] = 0x5A;
    capture.ToggleCapture(dir.file("Capture.txt"));
    capture.CaptureRecord(record);
    capture.CloseCapture();
    std::istringstream lines(log());
    std::string start, info, low, high;
    std::getline(lines, start);
    std::getline(lines, info);
    std::getline(lines, low);
    std::getline(lines, high);
    EXPECT_EQ(info, "2:05:07 PM[info  ]  addr 000080  cksm 5A\r");
    EXPECT_EQ(low.substr(0, 24), "2:05:07 PM[B0-128]0A0102");
    // The line is 10 stamp characters, the 8-character tag, 64 bytes as 128 hex digits and the \r
    // that getline leaves. So the first line holds bytes 0 to 63, and the second starts at byte
    // 64, shown as 40.
    EXPECT_EQ(low.size(), 10 + 8 + 128 + 1u);
    EXPECT_EQ(high.substr(0, 22), "2:05:07 PM[B128+ ]4041");
}

TEST_F(CaptureFileTest, OffWritesNothing)
{
    capture.CaptureLine("x", "[pn]");
    EXPECT_EQ(capture.LastCaptureLine(), "");
    EXPECT_FALSE(dir.exists("Capture.txt"));
}

TEST_F(CaptureFileTest, UnopenableFileLeavesCaptureOffAndIsReportedOnce)
{
    EXPECT_FALSE(capture.ToggleCapture(dir.file("missing/Capture.txt")));
    EXPECT_FALSE(capture.CaptureEnabled());
    capture.CaptureLine("x", "[pn]");
    // takeFailure gives the message naming the path once, then empty, so the error is reported a
    // single time.
    EXPECT_NE(capture.takeFailure().find("missing/Capture.txt"), std::string::npos);
    EXPECT_EQ(capture.takeFailure(), "");
}

TEST_F(CaptureFileTest, FullDiskTurnsCaptureOffOnce)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Every write to /dev/full fails, so capture must switch itself off after the first failed
    // line and not report again for the other four.
    capture.ToggleCapture("/dev/full");
    for (int i = 0; i < 5; ++i)
        capture.CaptureLine(std::to_string(i), "[pn]");
    EXPECT_FALSE(capture.CaptureEnabled());
    EXPECT_NE(capture.takeFailure().find("/dev/full"), std::string::npos);
    EXPECT_EQ(capture.takeFailure(), "");
}

class CaptureButtonTest : public CoreFixture {};

TEST_F(CaptureButtonTest, ButtonAndLabelFollowTheState)
{
    form->FormActivate();
    pressButton(*form, "BtnCaptureFile");
    EXPECT_EQ(form->View.BtnCaptureFile.caption(), "&Disable Capture File");
    EXPECT_EQ(form->View.Label11.caption(), "Enabled");
    tick(3);
    pressButton(*form, "BtnCaptureFile");
    EXPECT_EQ(form->View.BtnCaptureFile.caption(), "&Enable Capture File");
    EXPECT_EQ(form->View.Label11.caption(), "Disabled");
    // The log holds one [pn] line stamped by the fixture's clock, not by the fixed text of the
    // file tests.
    EXPECT_EQ(home.read("Capture.txt"), "[start]\r\n10:00:00[pn]0\r\n");
}

TEST_F(CaptureButtonTest, FailedWriteShowsOffAndOneError)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The capture file is a link to /dev/full, so the form's writes fail; the button and label
    // must go back to off with exactly one error shown.
    std::filesystem::create_symlink("/dev/full", home.file("Capture.txt"));
    form->FormActivate();
    pressButton(*form, "BtnCaptureFile");
    tick(5);
    EXPECT_FALSE(form->CaptureEnabled());
    EXPECT_EQ(form->View.BtnCaptureFile.caption(), "&Enable Capture File");
    EXPECT_EQ(form->View.Label11.caption(), "Disabled");
    EXPECT_EQ(ui.errors.size(), 1u);
}

TEST_F(CaptureButtonTest, CloseButtonClosesCapture)
{
    form->FormActivate();
    pressButton(*form, "BtnCaptureFile");
    // Closing the form must also end capture, even though capture was never turned off by its
    // button.
    pressButton(*form, "BtnClose");
    EXPECT_FALSE(form->CaptureEnabled());
    EXPECT_GE(ui.closeRequests, 1);
}

} // namespace
