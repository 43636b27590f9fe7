// Times the preparation of a 4 MiB Intel HEX file the way a software upload
// runs it (create the image, read the Intel HEX file, write the upload
// records) against objcopy turning the same file into a binary, then the
// whole `flashupload-cli convert` process against the whole objcopy process,
// and prints the figures with the goals beside them.
//
//   bench_prepare [rounds]    (default 5; the median of the rounds counts)

#include "firmware/ImageFile.h"
#include "firmware/IntelHexReader.h"
#include "firmware/UploadRecordFile.h"
#include "tools/FindProgram.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program with its output thrown away; false unless it exits 0.
// peakKiB receives its peak memory.
bool run(std::vector<std::string> arguments, long* peakKiB = nullptr)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    if (peakKiB)
        *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ScratchDir {
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_prepare.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string objcopy = findProgram("objcopy");
    if (objcopy.empty()) {
        std::fprintf(stderr, "bench_prepare: objcopy is needed to make the Intel HEX input\n");
        return 1;
    }
    ScratchDir scratch;
    if (scratch.path.empty()) {
        std::fprintf(stderr, "bench_prepare: cannot make a scratch directory\n");
        return 1;
    }
    const std::string binPath = scratch.path + "/random.bin";
    const std::string hexPath = scratch.path + "/random.h86";
    {
        std::vector<char> bytes(firmware::MaxImageSize);
        std::mt19937 generator(12345);
        for (auto& b : bytes)
            b = static_cast<char>(generator() & 0xFF);
        std::ofstream(binPath, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (!run({objcopy, "-I", "binary", "-O", "ihex", binPath, hexPath})) {
        std::fprintf(stderr, "bench_prepare: objcopy could not make %s\n", hexPath.c_str());
        return 1;
    }
    std::printf("input: %s, %.1f MB of Intel HEX text from 4 MiB of random bytes\n", hexPath.c_str(),
                static_cast<double>(std::filesystem::file_size(hexPath)) / 1e6);

    std::vector<double> create, read, records, tool;
    int blockTotal = 0;
    std::string checksum;
    try {
        for (int round = 0; round < rounds; ++round) {
            firmware::HexAddressState state;
            auto start = Clock::now();
            firmware::ImageFile image =
                firmware::CreateImageFile(scratch.path + "/random.BIN", firmware::SoftwareBlockCount);
            create.push_back(millisecondsSince(start));

            start = Clock::now();
            firmware::ReadIntelHex(firmware::HexTextFile{hexPath}, state, image);
            read.push_back(millisecondsSince(start));

            start = Clock::now();
            const auto result = firmware::MakeUploadRecordFile(image, scratch.path + "/random.TUF");
            records.push_back(millisecondsSince(start));
            blockTotal = result.BlockTotal;
            checksum = result.FileChecksumText;

            start = Clock::now();
            if (!run({objcopy, "-I", "ihex", "-O", "binary", hexPath, scratch.path + "/objcopy.bin"})) {
                std::fprintf(stderr, "bench_prepare: objcopy could not convert %s\n", hexPath.c_str());
                return 1;
            }
            tool.push_back(millisecondsSince(start));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_prepare: %s\n", error.what());
        return 1;
    }

    const double createMs = median(create), readMs = median(read), recordsMs = median(records);
    const double toolMs = median(tool);
    const double sum = createMs + readMs + recordsMs;
    struct rusage self {
    }, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    const double peakMiB = static_cast<double>(self.ru_maxrss) / 1024.0;

    std::printf("median of %d rounds (%d records, checksum %s)\n", rounds, blockTotal, checksum.c_str());
    std::printf("  create image (step 104)          %8.2f ms   goal < 50 ms\n", createMs);
    std::printf("  read Intel HEX (step 112)        %8.2f ms   goal < 50 ms\n", readMs);
    std::printf("  write upload records (step 124)  %8.2f ms   goal < 50 ms\n", recordsMs);
    std::printf("  sum of the three                 %8.2f ms\n", sum);
    std::printf("  objcopy -I ihex -O binary        %8.2f ms\n", toolMs);
    std::printf("  ratio sum / objcopy              %8.3f      goal <= 0.5\n", sum / toolMs);
    std::printf("  peak memory of this process      %8.1f MiB  goal < 64 MiB (objcopy's own peak %.1f MiB)\n", peakMiB,
                static_cast<double>(children.ru_maxrss) / 1024.0);

    // The whole program, start to exit, as a script would run it.
    std::vector<double> convert, objcopyWhole;
    long convertPeakKiB = 0;
    for (int round = 0; round < rounds; ++round) {
        long peak = 0;
        auto start = Clock::now();
        if (!run({FLASHUPLOAD_CLI, "convert", "--home", scratch.path, hexPath}, &peak)) {
            std::fprintf(stderr, "bench_prepare: flashupload-cli convert failed on %s\n", hexPath.c_str());
            return 1;
        }
        convert.push_back(millisecondsSince(start));
        convertPeakKiB = std::max(convertPeakKiB, peak);
        start = Clock::now();
        if (!run({objcopy, "-I", "ihex", "-O", "binary", hexPath, scratch.path + "/objcopy.bin"})) {
            std::fprintf(stderr, "bench_prepare: objcopy could not convert %s\n", hexPath.c_str());
            return 1;
        }
        objcopyWhole.push_back(millisecondsSince(start));
    }
    const double convertMs = median(convert), objcopyMs = median(objcopyWhole);
    std::printf("whole processes, median of %d rounds\n", rounds);
    std::printf("  flashupload-cli convert          %8.2f ms\n", convertMs);
    std::printf("  objcopy -I ihex -O binary        %8.2f ms\n", objcopyMs);
    std::printf("  ratio convert / objcopy          %8.3f      goal <= 0.5 (stretch 0.25)\n", convertMs / objcopyMs);
    std::printf("  peak memory of convert           %8.1f MiB  goal < 64 MiB\n", convertPeakKiB / 1024.0);
    return 0;
}
