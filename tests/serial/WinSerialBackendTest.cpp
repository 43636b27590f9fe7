// The Win32 backend where no port is needed: names that are no port, and
// ports that are not there, refused with the system's words.

#include "serial/WinSerialBackend.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class Watcher : public serial::Watcher {
public:
    std::map<serial::Waitable, std::function<void()>> watched;
    void watch(serial::Waitable what, std::function<void()> ready) override { watched[what] = std::move(ready); }
    void unwatch(serial::Waitable what) override { watched.erase(what); }
};

TEST(WinSerialBackend, APortThatIsNotThereDoesNotOpen)
{
    struct Case {
        const char* name;
        int result;
    };
    // COM250 exists on no test machine; LPT1 and COMx are no serial ports.
    for (const Case& c : {Case{"COM250", serial::IE_BADID}, Case{"\\\\.\\COM250", serial::IE_BADID},
                          Case{"LPT1", serial::IE_BADID}, Case{"COMx", serial::IE_BADID}}) {
        SCOPED_TRACE(c.name);
        Watcher watcher;
        serial::WinSerialBackend backend(watcher);
        EXPECT_EQ(backend.open(c.name, 4096, 4096), c.result);
        EXPECT_FALSE(backend.isOpen());
        EXPECT_FALSE(backend.lastError().empty());
        EXPECT_TRUE(watcher.watched.empty());
        EXPECT_EQ(backend.applySettings({}), serial::IE_NOPEN);
        uint8_t byte = 'U';
        EXPECT_EQ(backend.write(&byte, 1), 0);
        EXPECT_EQ(backend.bytesWaiting(serial::Queue::Receive), 0);
        EXPECT_EQ(backend.takeEvents(), 0u);
    }
}

} // namespace
