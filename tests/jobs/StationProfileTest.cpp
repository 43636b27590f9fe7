// A station's profile as an engineer writes it by hand: every setting read
// back as written, and a setting at fault named with its file.

#include "jobs/station/StationProfile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Every setting is given, some in a form the parser normalises: the mixed-case digest reads back
// lower-case, and the numeric baud reads back as the text "57600".
TEST(StationProfileTest, AWholeProfileReadsBackAsWritten)
{
    const std::string text = R"({
  "job": "upload", "firmware": "fw/app.h86",
  "firmwareSha256": "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789",
  "baud": 57600, "fast": true, "ports": ["/dev/serial/by-id/usb-A", "2"],
  "station": "Line 2", "workOrder": "WO-9", "lot": 500, "serials": "required",
  "rework": true, "sound": false, "lock": "$argon2id$v=19$m=65536,t=3,p=1$c2FsdA$aGFzaA"
})";
    const StationProfile p = parseStationProfile(text, "line2.json");
    EXPECT_EQ(p.job, "upload");
    EXPECT_EQ(p.firmware, "fw/app.h86");
    EXPECT_EQ(p.firmwareSha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    EXPECT_EQ(p.baud, "57600");
    EXPECT_EQ(p.fast, true);
    EXPECT_EQ(p.ports, (std::vector<std::string>{"/dev/serial/by-id/usb-A", "2"}));
    EXPECT_EQ(p.station, "Line 2");
    EXPECT_EQ(p.workOrder, "WO-9");
    EXPECT_EQ(p.lot, 500);
    EXPECT_EQ(p.serials, SerialPolicy::Required);
    EXPECT_TRUE(p.rework);
    EXPECT_FALSE(p.sound);
    EXPECT_TRUE(p.locked());
    // Relative firmware resolves against the profile's folder: "/lines" joined with "fw/app.h86",
    // compared after lexical normalising.
    EXPECT_EQ(std::filesystem::path(firmwarePath(p, "/lines/line2.json")),
              std::filesystem::path("/lines/fw/app.h86").lexically_normal());

    // Written and read again, nothing changes.
    const StationProfile again = parseStationProfile(stationProfileText(p), "again.json");
    EXPECT_EQ(stationProfileText(again), stationProfileText(p));
}

TEST(StationProfileTest, WhatIsLeftOutStaysOpen)
{
    // A lock of false counts as no lock; every setting left out stays empty, except that lot is 0,
    // serials is None and sound is on.
    const StationProfile p = parseStationProfile(R"({"lock": false})", "open.json");
    EXPECT_FALSE(p.job);
    EXPECT_FALSE(p.firmware);
    EXPECT_FALSE(p.baud);
    EXPECT_FALSE(p.fast);
    EXPECT_TRUE(p.ports.empty());
    EXPECT_EQ(p.lot, 0);
    EXPECT_EQ(p.serials, SerialPolicy::None);
    EXPECT_TRUE(p.sound);
    EXPECT_FALSE(p.locked());
    // With no firmware set, the path is empty whatever the profile's location.
    EXPECT_EQ(firmwarePath(p, "/lines/open.json"), "");
}

TEST(StationProfileTest, ASettingAtFaultIsNamedWithItsFile)
{
    // Each case pairs a text with the exact ProfileError message it must raise, prefixed with the
    // file name passed in.
    struct Case {
        const char* text;
        const char* message;
    };
    // Type and range are both checked: a lot of 0 or 2.5 and a baud of -1 are refused, and a lock
    // of true is refused as firmly as one in clear text.
    const Case cases[] = {
        {"[1]", "p.json: a profile is a JSON object of settings, not array"},
        {R"({"lots": 5})", "p.json: \"lots\" is no setting of a profile"},
        {R"({"job": "check"})", "p.json: \"job\" must be \"upload\" or \"factory\", not \"check\""},
        {R"({"firmwareSha256": "abc"})", "p.json: \"firmwareSha256\" must be 64 hexadecimal digits, not \"abc\""},
        {R"({"baud": "fast"})", "p.json: \"baud\" must be a baud rate, not \"fast\""},
        {R"({"baud": -1})", "p.json: \"baud\" must be a baud rate, not -1"},
        {R"({"fast": "yes"})", "p.json: \"fast\" must be true or false, not \"yes\""},
        {R"({"ports": "/dev/ttyUSB0"})", "p.json: \"ports\" must be a list of ports"},
        {R"({"ports": [1]})", "p.json: \"ports\" must list ports as text, not 1"},
        {R"({"lot": 0})", "p.json: \"lot\" must be a number of units from 1, not 0"},
        {R"({"lot": 2.5})", "p.json: \"lot\" must be a number of units from 1, not 2.5"},
        {R"({"serials": "some"})",
         "p.json: \"serials\" must be \"none\", \"optional\" or \"required\", not \"some\""},
        {R"({"station": "a\nb"})", "p.json: \"station\" must be one line"},
        // A passphrase in clear is never taken as a lock.
        {R"({"lock": "secret"})", "p.json: \"lock\" must be false or the engineer's passphrase as an Argon2id hash "
                                  "(set with flashupload-cli profile lock)"},
        {R"({"lock": true})", "p.json: \"lock\" must be false or the engineer's passphrase as an Argon2id hash "
                              "(set with flashupload-cli profile lock)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseStationProfile(c.text, "p.json");
            // Reached only if parsing accepted the text.
            ADD_FAILURE() << "taken";
        } catch (const ProfileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    try {
        // Broken JSON: only the prefix is checked, since the parser's own detail follows in the
        // parentheses.
        parseStationProfile("{\"job\": ", "p.json");
        ADD_FAILURE() << "taken";
    } catch (const ProfileError& e) {
        // rfind at position 0 equal to 0 means the message starts with the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("p.json: not JSON (", 0), 0u) << e.what();
    }
}

TEST(StationProfileTest, AMissingProfileIsNamed)
{
    TempDir home;
    try {
        readStationProfile(home.file("none.json"));
        ADD_FAILURE() << "taken";
    } catch (const ProfileError& e) {
        // The message must begin with the path; the reason after the colon is not checked.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot read profile " + home.file("none.json") + ": ", 0), 0u)
            << e.what();
    }
}

} // namespace
