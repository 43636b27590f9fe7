// Upload throughput in virtual time against the simulated unit: records per
// second at one record per tick and with fast transfer, at 9600 to 57600
// baud, and their ratio to what the line can carry when each record goes one
// way and its "SEND BLOCK" request the other.
//
//   bench_upload [records]    (default 1000)

#include "jobs/SequencerTick.h"
#include "jobs/JobControls.h"
#include "firmware/ImageFile.h"
#include "firmware/UploadRecordFile.h"
#include "sim/VirtualLink.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class VirtualClock : public Clock {
public:
    // Starts at 08:00; the text methods return fixed strings whatever now holds.
    double now = 8 * 3600;
    double timeOfDay() override { return now; }
    std::string longTimeText() override { return "08:00:00"; }
    std::string isoTimestamp() override { return "2026-01-01T08:00:00+00:00"; }
};

class QuietUi : public UserInterface {
public:
    std::string file;
    void showError(const std::string& message) override { std::fprintf(stderr, "error: %s\n", message.c_str()); }
    void showHelp(int) override {}
    // Always returns the file set beforehand, so the choose-file step runs without a dialog.
    std::optional<ChosenFile> chooseFile(const std::string&) override { return ChosenFile{file, {}}; }
    void closeMainWindow() override {}
};

struct Result {
    double recordsPerSecond;
    int ticks;
};

// Builds a fresh job object over its own simulated unit, opens the port, chooses the file and
// starts the upload, then ticks until idle and times the records as they go.
Result measure(const std::string& dir, const std::string& recordFile, int records, const char* baud, bool fast)
{
    VirtualClock clock;
    QuietUi ui;
    ui.file = recordFile;
    auto backend = std::make_unique<sim::VirtualLink>(sim::UnitConfig{});
    sim::VirtualLink* link = backend.get();
    JobControls form(ui, clock, std::move(backend), dir, [](int) { return std::string("/dev/sim"); });
    form.FormActivate();
    form.setFastTransfer(fast);
    form.View.BaudRateBox.setText(baud);
    // The line moves in 1 ms steps, so replies arrive between ticks as on a
    // real line.
    auto tick = [&] {
        clock.now += SequencerTickSeconds;
        // The line moves in 1,000 µs steps; a tick of 20,000 µs, for example, is 20 advances.
        for (int i = 0; i < SequencerTickUs / 1000; ++i)
            link->advance(1000);
        form.Timer1Timer();
    };
    form.startUpload(form.View.CommPortBox.text(), form.View.BaudRateBox.text());
    // Up to 50 ticks for the port-opening job to go idle before a file is chosen.
    for (int i = 0; i < 50 && form.job().SeqState != 0; ++i)
        tick();
    form.chooseFile();
    tick();
    form.beginUpload();
    double firstRecordUs = -1;
    double lastRecordUs = -1;
    int ticks = 0;
    // Records are counted as they go, between ticks too.
    struct Watch : JobObserver {
        const sim::VirtualLink* link;
        int records;
        double firstUs = -1, lastUs = -1;
        // Only record progress counts; times come from the link's clock, which moves between
        // ticks, so they are finer than whole ticks.
        void jobProgress(const JobProgress& p) override
        {
            if (p.phase != JobProgress::Phase::Records)
                return;
            if (p.sent == 1)
                firstUs = static_cast<double>(link->nowUs());
            // If the last record is never reported, lastUs stays at -1.
            if (p.sent == records)
                lastUs = static_cast<double>(link->nowUs());
        }
        void jobEnded(const JobResult&) override {}
    } watch;
    watch.link = link;
    watch.records = records;
    // Set after beginUpload; watch stays in scope for the whole loop.
    form.setJobObserver(&watch);
    // The cap of 1,000,000 ticks ends a run that never goes idle.
    while (form.job().SeqState != 0 && ticks < 1'000'000) {
        tick();
        ++ticks;
    }
    firstRecordUs = watch.firstUs;
    lastRecordUs = watch.lastUs;
    // There are records - 1 intervals between the first and last record; 1000 records with the
    // first at 1 s and the last at 11 s give 999 / 10 = 99.9 records/s.
    return {(records - 1) / ((lastRecordUs - firstRecordUs) / 1e6), ticks};
}

} // namespace

int main(int argc, char** argv)
{
    int records = argc > 1 ? std::atoi(argv[1]) : 1000;
    // One folder is used for every measurement and removed at the end.
    std::string dir = std::filesystem::temp_directory_path() / "flashupload-bench-upload/";
    std::filesystem::create_directories(dir);
    firmware::ImageFile image = firmware::CreateImageFile(dir + "bench.BIN", firmware::SoftwareBlockCount);
    std::vector<uint8_t> block(128, 0x5A);
    // Identical blocks at consecutive 128-byte addresses, one record each.
    for (int r = 0; r < records; ++r)
        image.write(static_cast<uint32_t>(r * 128), block);
    firmware::MakeUploadRecordFile(image, dir + "bench.TUF");

    std::printf("%d records, virtual time, %lld ms tick; fast goal: ratio >= 0.95\n", records,
                static_cast<long long>(SequencerTick.count()));
    std::printf("%-6s %-8s %14s %16s %8s\n", "mode", "baud", "records/s", "line records/s", "ratio");
    for (bool fast : {false, true}) {
        for (const char* baud : {"9600", "19200", "38400", "57600"}) {
            Result r = measure(dir, dir + "bench.TUF", records, baud, fast);
            // Ten line bits per byte, so 9600 baud carries 960 bytes/s.
            double bytesPerSecond = std::atof(baud) / 10.0;
            // Each record costs 135 bytes plus the 12-byte request: at 9600 baud that is 960 /
            // 147, about 6.53 records/s, the limit the measured rate is divided by.
            double lineRecordsPerSecond = bytesPerSecond / (135.0 + std::string("SEND BLOCK\r\n").size());
            std::printf("%-6s %-8s %14.2f %16.2f %8.2f\n", fast ? "fast" : "steps", baud, r.recordsPerSecond,
                        lineRecordsPerSecond, r.recordsPerSecond / lineRecordsPerSecond);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
