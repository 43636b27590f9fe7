#pragma once
// The bootstrap through the C161's loader once the chip has identified
// itself: Loader 1, Loader 2, then the bootstrap image record by record,
// each answered with its checksum. The unit's record is begun before
// Loader 1, the first byte that changes it. One object per factory job, one
// tick at a time; it says how it ended and leaves what follows to its owner.

#include <cstdint>
#include <optional>
#include <string>

class JobContext;

class BootstrapTransfer {
public:
    enum class Outcome {
        Going,
        Loaded,   // the image's end record is answered
        Failed,   // the chip answered wrongly: message()
        TimedOut, // the chip did not answer: message()
        Ended,    // the job has ended (the unit's record, a broken built-in text)
    };

    explicit BootstrapTransfer(JobContext& job) : job(job) {}

    // Steps 546 and 550 send the loaders, 548 and 552 wait for their
    // answers, 568 sends the records.
    Outcome tick();
    int16_t step() const { return current; }
    const std::string& message() const { return said; }

    // The next line of the bootstrap image as a loader command in
    // txHexText; returns the checksum the chip answers it with.
    uint8_t prepareBootRecord();
    // The bootstrap's hex texts are built in: one that is not hexadecimal is
    // a fault of this program, and the job ends with it (false) before
    // anything of it is sent.
    [[nodiscard]] bool sendBootstrapHex(const std::string& hexText);

    std::string txHexText;
    int16_t bootLineNo = 0;
    int16_t memoLineIndex = 0;
    bool endRecordSeen = false;
    // Bootstrap records sent again after a wrong checksum reply.
    int resends = 0;

private:
    Outcome sendLoader1();
    // The byte the chip sends once a loader arrived whole: nothing when it
    // came, else Going while none came, or the end on the time-out or
    // another byte.
    std::optional<Outcome> awaitLoaderByte(uint8_t loaded, int tickLimit, const char* timedOutText,
                                           const char* badText);
    Outcome awaitLoader1();
    Outcome sendLoader2();
    Outcome awaitLoader2();
    Outcome sendBootstrapRecords();
    Outcome end(Outcome outcome, std::string message);

    JobContext& job;
    int16_t current = 546;
    // Ticks of the wait for the loaders' and each record's answer.
    int16_t ticks = 0;
    uint8_t expectedReply = 0;
    int16_t badChecksumCount = 0;
    std::string said;
};
