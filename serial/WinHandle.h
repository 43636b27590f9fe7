#pragma once
// A Windows handle closed with its owner. Both of the system's "no handle"
// values (null, INVALID_HANDLE_VALUE) count as none.

#include "serial/WinApi.h"

#include <utility>

namespace serial {

class WinHandle {
public:
    WinHandle() = default;
    explicit WinHandle(HANDLE handle) : handle(handle) {}
    ~WinHandle() { reset(); }
    WinHandle(WinHandle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    WinHandle& operator=(WinHandle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle, nullptr));
        return *this;
    }
    WinHandle(const WinHandle&) = delete;
    WinHandle& operator=(const WinHandle&) = delete;

    HANDLE get() const { return handle; }
    explicit operator bool() const { return handle && handle != INVALID_HANDLE_VALUE; }
    void reset(HANDLE other = nullptr)
    {
        if (*this)
            ::CloseHandle(handle);
        handle = other;
    }

private:
    HANDLE handle = nullptr;
};

} // namespace serial
