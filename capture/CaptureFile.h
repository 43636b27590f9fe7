#pragma once
// The optional log of all serial traffic, step numbers and upload records.

#include "common/SafeFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// Makes line feeds and carriage returns visible and turns factory-mode
// messages into plain words.
std::string EscapeCaptureText(std::string text);

class CaptureFile {
public:
    using TimeStamp = std::function<std::string()>;
    explicit CaptureFile(TimeStamp stamp);

    bool CaptureEnabled() const { return file.valid(); }
    const std::string& LastCaptureLine() const { return lastLine; }

    // Switches capture; turning it on appends to path, which must be a
    // regular file or missing (a FIFO, directory, device or symbolic link is
    // refused). Returns the new state.
    bool ToggleCapture(const std::string& path);
    void CloseCapture();
    void CaptureLine(const std::string& text, const std::string& tag);
    // The three dump lines of a 135-byte upload record.
    void CaptureRecord(const uint8_t* record);
    // Why the file failed, taken once by whoever wrote to it; capture is
    // off from the failure on. Empty when nothing failed.
    std::string takeFailure() { return std::exchange(failure, {}); }

private:
    [[nodiscard]] bool writeLine(const std::string& line);
    void fail(const std::string& what);

    common::UniqueFd file;
    std::string path;
    std::string lastLine;
    TimeStamp stamp;
    std::string failure;
};
