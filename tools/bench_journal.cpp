// The cost of a unit's record in the job log: a started line and an end
// line, each appended whole and brought to the disk, against the same two
// lines appended without waiting for the disk.
//
//   bench_journal [units] [folder]    (default 200 units, the current folder)

#include "firmware/FileHandle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const std::string StartedLine =
    "{\"id\":\"0b6f1f5e-4c47-4a55-9d1e-6c3f8f0f2a71\",\"start\":\"2026-12-13T09:14:02+01:00\",\"end\":\"\","
    "\"kind\":\"upload\",\"port\":\"1\",\"device\":\"/dev/ttyUSB0\",\"usbSerial\":\"A10K1234\",\"file\":"
    "\"/srv/fw/fw.h86\",\"fileChecksum\":\"388D\",\"records\":2100,\"unitChecksum\":\"\",\"result\":\"started\","
    "\"message\":\"\",\"durationSeconds\":0.0,\"resends\":0,\"version\":\"1.0\",\"forced\":false,\"warnings\":[]}\n";

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The same two lines with one plain write each, the page cache left to
// write them back when it likes.
void appendWithoutSync(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    const int units = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string folder = argc > 2 ? std::string(argv[2]) + "/" : std::string();
    const std::string durable = folder + "bench-journal-durable.jsonl";
    const std::string plain = folder + "bench-journal-plain.jsonl";
    ::unlink(durable.c_str());
    ::unlink(plain.c_str());

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < units; ++i) {
        firmware::AppendWhole(durable, StartedLine);
        firmware::AppendWhole(durable, StartedLine);
    }
    const double durableSeconds = seconds(start);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < units; ++i) {
        appendWithoutSync(plain, StartedLine);
        appendWithoutSync(plain, StartedLine);
    }
    const double plainSeconds = seconds(start);

    std::printf("units: %d, two lines of %zu bytes each\n", units, StartedLine.size());
    std::printf("whole and on the disk: %.3f ms per unit\n", durableSeconds * 1000 / units);
    std::printf("plain appends:         %.3f ms per unit\n", plainSeconds * 1000 / units);
    ::unlink(durable.c_str());
    ::unlink(plain.c_str());
    return 0;
}
