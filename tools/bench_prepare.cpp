// Times `flashupload-cli convert` of a 4 MiB Intel HEX file the way a user
// runs it: the whole process, start to exit, with the outputs of an earlier
// run present, against `objcopy -I ihex -O binary` of the same file, the two
// run by turns; the medians and their ratio count. Then where the time of a
// conversion goes: its three steps timed in this process, and the rest of
// the program's run, in processor time.
//
//   bench_prepare [rounds]    (default 11)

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
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this thread: waiting for a busy machine's processors
// does not count.
double cpuMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct ProcessRun {
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0; // user and system
    double peakMiB = 0;
};

double milliseconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Runs a program with its output thrown away, from start to exit.
ProcessRun run(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ProcessRun result;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.wallMs = millisecondsSince(start);
    result.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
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

struct Series {
    std::vector<double> wall, cpu;
    double peakMiB = 0;
    void add(const ProcessRun& r)
    {
        wall.push_back(r.wallMs);
        cpu.push_back(r.cpuMs);
        peakMiB = std::max(peakMiB, r.peakMiB);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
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
    if (!run({objcopy, "-I", "binary", "-O", "ihex", binPath, hexPath}).ok) {
        std::fprintf(stderr, "bench_prepare: objcopy could not make %s\n", hexPath.c_str());
        return 1;
    }
    std::printf("input: %.1f MB of Intel HEX text from 4 MiB of random bytes\n",
                static_cast<double>(std::filesystem::file_size(hexPath)) / 1e6);

    // A 4 MiB image needs linear addresses up to 0030, which the unit's
    // address rules fold onto lower ones: the conversion refuses the data
    // written over unless forced, and forced it does the same work.
    const std::vector<std::string> convertCommand = {FLASHUPLOAD_CLI, "convert", "--force", "--home", scratch.path,
                                                     hexPath};
    const std::vector<std::string> objcopyCommand = {
        objcopy, "-I", "ihex", "-O", "binary", hexPath, scratch.path + "/objcopy.bin"};
    const std::vector<std::string> startOnly = {FLASHUPLOAD_CLI, "--version"};
    // One run of each first: outputs present and the input in the page
    // cache, as for a user converting again.
    if (!run(convertCommand).ok || !run(objcopyCommand).ok) {
        std::fprintf(stderr, "bench_prepare: a first run of convert or objcopy failed on %s\n", hexPath.c_str());
        return 1;
    }
    Series convert, tool, start;
    for (int round = 0; round < rounds; ++round) {
        const ProcessRun c = run(convertCommand);
        const ProcessRun o = run(objcopyCommand);
        const ProcessRun s = run(startOnly);
        if (!c.ok || !o.ok || !s.ok) {
            std::fprintf(stderr, "bench_prepare: convert, objcopy or --version failed in round %d\n", round + 1);
            return 1;
        }
        convert.add(c);
        tool.add(o);
        start.add(s);
    }
    const double convertMs = median(convert.wall), objcopyMs = median(tool.wall);
    std::printf("whole processes, outputs present, median of %d alternating rounds\n", rounds);
    std::printf("                                     wall        cpu   peak memory\n");
    std::printf("  flashupload-cli convert        %8.1f ms %7.1f ms %8.1f MiB\n", convertMs, median(convert.cpu),
                convert.peakMiB);
    std::printf("  objcopy -I ihex -O binary      %8.1f ms %7.1f ms %8.1f MiB\n", objcopyMs, median(tool.cpu),
                tool.peakMiB);
    std::printf("  ratio convert / objcopy        %8.3f    %7.3f       goal <= 0.5 (aim 0.3)\n", convertMs / objcopyMs,
                median(convert.cpu) / median(tool.cpu));
    std::printf("  peak memory of convert         %8.1f MiB            goal < 32 MiB\n", convert.peakMiB);

    // Where the time goes: the conversion's steps in this process.
    std::vector<double> create, read, records;
    try {
        for (int round = 0; round < rounds; ++round) {
            firmware::HexAddressState state;
            double begin = cpuMilliseconds();
            firmware::ImageFile image =
                firmware::CreateImageFile(scratch.path + "/steps.BIN", firmware::SoftwareBlockCount);
            create.push_back(cpuMilliseconds() - begin);
            begin = cpuMilliseconds();
            (void)firmware::ReadIntelHex(firmware::HexTextFile{hexPath}, state, image, {.force = true});
            read.push_back(cpuMilliseconds() - begin);
            begin = cpuMilliseconds();
            firmware::MakeUploadRecordFile(image, scratch.path + "/steps.TUF");
            records.push_back(cpuMilliseconds() - begin);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_prepare: %s\n", error.what());
        return 1;
    }
    const double wholeMs = median(convert.cpu);
    const double createMs = median(create), readMs = median(read), recordsMs = median(records),
                 startMs = median(start.cpu);
    const double restMs = wholeMs - createMs - readMs - recordsMs - startMs;
    const auto share = [wholeMs](double ms) { return 100.0 * ms / wholeMs; };
    std::printf("where the processor time of convert goes (medians; the steps timed in this process)\n");
    std::printf("  program start and exit (--version)     %7.1f ms %5.0f %%\n", startMs, share(startMs));
    std::printf("  create the erased image (step 104)     %7.1f ms %5.0f %%\n", createMs, share(createMs));
    std::printf("  read Intel HEX, write .BIN (step 112)  %7.1f ms %5.0f %%\n", readMs, share(readMs));
    std::printf("  write upload records .TUF (step 124)   %7.1f ms %5.0f %%\n", recordsMs, share(recordsMs));
    std::printf("  the rest (checks, screens, renames)    %7.1f ms %5.0f %%\n", restMs, share(restMs));
    return 0;
}
