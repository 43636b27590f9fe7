// What a port name means on Windows: which texts are ports, which two are one
// port, what port N stands for, and the words for a port another program
// holds. Built everywhere, run where the rules are Windows'.

#include "serial/DeviceAccess.h"
#include "serial/LowLatency.h"
#include "serial/PortMap.h"
#include "serial/SameDevice.h"
#include "tests/support/Platform.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsPorts, ATypedPortIsANumberOrACOMName)
{
    SKIP_UNLESS_WINDOWS("COM port names");
    struct Case {
        const char* text;
        bool number;
        bool device;
    };
    for (const Case& c : {Case{"6", true, false}, Case{"COM6", false, true}, Case{"com6", false, true},
                          Case{"\\\\.\\COM12", false, true}, Case{"COM0", false, false},
                          Case{"COMx", false, false}, Case{"LPT1", false, false}, Case{"10", false, false},
                          Case{"/dev/ttyUSB0", false, false}, Case{"", false, false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(serial::isPortNumberText(c.text), c.number);
        EXPECT_EQ(serial::isDevicePathText(c.text), c.device);
    }
}

TEST(WindowsPorts, PortNStandsForCOMN)
{
    SKIP_UNLESS_WINDOWS("COM port numbers");
    // Whatever the system lists, and with nothing listed at all.
    for (const std::vector<std::string>& listed : {std::vector<std::string>{}, {"COM3", "COM7"}}) {
        serial::PortMap map("C:/nowhere/", {}, listed);
        EXPECT_EQ(map.resolve(6).device, "COM6");
        EXPECT_EQ(map.resolve(6).source, "system");
        EXPECT_EQ(map.resolve(1).device, "COM1");
    }
    serial::PortMap overridden("C:/nowhere/", {{"FLASHUPLOAD_COM6", "COM12"}}, {});
    EXPECT_EQ(overridden.resolve(6).device, "COM12");
    EXPECT_EQ(overridden.resolve(6).source, "environment");
}

TEST(WindowsPorts, OnePortHasOneNameInAnyCaseWithOrWithoutItsPrefix)
{
    SKIP_UNLESS_WINDOWS("COM port names");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : {Case{"COM6", "COM6", true}, Case{"COM6", "com6", true}, Case{"COM6", "\\\\.\\COM6", true},
                          Case{"\\\\.\\com12", "COM12", true}, Case{"COM6", "COM7", false},
                          Case{"COM1", "COM10", false}, Case{"COMx", "comx", false}, Case{"COMx", "COMx", true}}) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(serial::sameDevice(c.a, c.b), c.same);
        EXPECT_EQ(serial::sameDevice(c.b, c.a), c.same);
    }
}

TEST(WindowsPorts, APortAnotherProgramHoldsIsNamedWithWhatToDo)
{
    SKIP_UNLESS_WINDOWS("the words of the Windows backend");
    for (const char* name : {"COM6", "com6", "\\\\.\\COM6"}) {
        SCOPED_TRACE(name);
        const std::string words = serial::portInUseReason(name);
        EXPECT_EQ(words.rfind("COM6 is in use: another program has it open", 0), 0u) << words;
        EXPECT_NE(words.find("close that program, then try again"), std::string::npos) << words;
    }
    // No group to join: Windows gives a port to whoever opens it first.
    EXPECT_EQ(serial::groupThatMayUse("COM6"), "");
    EXPECT_FALSE(serial::requestLowLatency(0));
    EXPECT_EQ(serial::adapterLatencyMs("COM6"), -1);
}

} // namespace
