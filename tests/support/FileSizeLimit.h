#pragma once
// A file-size limit on this process for as long as the object lives, as a
// full disk or a quota would set one; SIGXFSZ is ignored meanwhile, as the
// programs ignore it, so that a write over the limit fails instead.

#include <csignal>
#include <cstdint>

#ifdef _WIN32
// Windows has no such limit: tests that need one skip there (SKIP_ON_WINDOWS).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t) {}
};
#else
#include <sys/resource.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
};
#endif
