#include "records/JournalSender.h"

#include "records/JournalReader.h"
#include "records/RecordDatabase.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace records {
namespace {

// How far the journal went into the database: a byte offset, kept in
// FILE.sent; none or unreadable starts from the beginning (sending again
// changes nothing).
std::uint64_t readSentOffset(const std::string& journal)
{
    std::ifstream file(journal + ".sent");
    std::uint64_t offset = 0;
    if (!(file >> offset))
        return 0;
    return offset;
}

void writeSentOffset(const std::string& journal, std::uint64_t offset)
{
    // Whole or not at all: a torn offset would send again, never skip.
    const std::string temporary = journal + ".sent.new";
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << offset << "\n";
        if (!file)
            return;
    }
    std::rename(temporary.c_str(), (journal + ".sent").c_str());
}

} // namespace

std::string waitingNote(int waiting)
{
    if (waiting <= 0)
        return {};
    return std::to_string(waiting) + (waiting == 1 ? " record" : " records") + " waiting for the database";
}

JournalSender::JournalSender(std::string journalPath, std::string databaseUrl, Mode mode)
    : journal(std::move(journalPath)), url(std::move(databaseUrl))
{
    if (mode == Mode::Background)
        thread = std::thread([this] { run(); });
}

JournalSender::~JournalSender()
{
    finish();
}

int JournalSender::finish()
{
    if (!finished) {
        finished = true;
        if (thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stopping = true;
            }
            wake.notify_all();
            thread.join(); // its last try
        } else {
            sendNow();
        }
    }
    return waiting();
}

void JournalSender::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        lock.unlock();
        const bool sent = sendNow();
        lock.lock();
        // New lines are looked for every few seconds; a database that is
        // away is asked again a little later.
        wake.wait_for(lock, std::chrono::seconds(sent ? 2 : 10), [this] { return stopping; });
    }
    lock.unlock();
    sendNow(); // the last units of the run
}

bool JournalSender::sendNow()
{
    std::lock_guard<std::mutex> one(sending);
    const std::uint64_t from = readSentOffset(journal);
    std::ifstream file(journal, std::ios::binary);
    if (!file) {
        std::lock_guard<std::mutex> lock(mutex);
        lastFailure = "Cannot read journal " + journal;
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
    // A journal that shrank (replaced, or a line cut off again) is sent whole.
    const std::uint64_t start = from <= size ? from : 0;
    file.seekg(static_cast<std::streamoff>(start));
    std::ostringstream read;
    read << file.rdbuf();
    std::string text = read.str();
    // Only whole lines: the one being written waits for the next try.
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    const JournalUnits units = readJournalText(text);
    if (units.units.empty()) {
        if (!text.empty())
            writeSentOffset(journal, start + text.size());
        std::lock_guard<std::mutex> lock(mutex);
        unsent = 0;
        lastFailure.clear();
        return true;
    }
    try {
        RecordDatabase database(url);
        database.push(units.units);
    } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mutex);
        unsent = static_cast<int>(units.units.size());
        lastFailure = e.what();
        return false;
    }
    writeSentOffset(journal, start + text.size());
    std::lock_guard<std::mutex> lock(mutex);
    unsent = 0;
    lastFailure.clear();
    return true;
}

int JournalSender::waiting() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return unsent;
}

std::string JournalSender::failure() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lastFailure;
}

} // namespace records
