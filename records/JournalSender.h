#pragma once
// Sends a bench's journal to the factory's database as it grows, in the
// background: the line never waits for the database. What was sent is kept
// beside the journal (FILE.sent: how far it went), so a bench that restarts
// sends what it had not; sending a line again changes nothing.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace records {

class JournalSender {
public:
    enum class Mode { Background, OnDemand };
    // OnDemand sends only when sendNow() is called (tests).
    JournalSender(std::string journal, std::string url, Mode mode = Mode::Background);
    // A last try, then the thread goes; what is left stays for the next run.
    ~JournalSender();
    // The same, now; returns the units still waiting.
    int finish();
    JournalSender(const JournalSender&) = delete;
    JournalSender& operator=(const JournalSender&) = delete;

    // Sends the whole lines not sent yet; false when the database refused
    // or was away.
    bool sendNow();
    // Units' lines written to the journal and not yet in the database, as
    // of the last try.
    int waiting() const;
    // Why the last try failed; empty after one that worked.
    std::string failure() const;

private:
    void run();

    const std::string journal;
    const std::string url;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int unsent = 0;
    std::string lastFailure;
    std::mutex sending; // one try at a time
    std::thread thread;
    bool finished = false;
};

// The note a front end shows while units wait: "12 records waiting for the
// database"; empty when none wait.
std::string waitingNote(int waiting);

} // namespace records
