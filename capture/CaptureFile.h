#pragma once
// The optional log of all serial traffic, step numbers and upload records.

#include "common/SafeFile.h"

#include <cstdint>
#include <functional>
#include <string>

// Makes line feeds and carriage returns visible and turns factory-mode
// messages into plain words.
std::string EscapeCaptureText(std::string text);

class CaptureFile {
public:
    using TimeStamp = std::function<std::string()>;
    // Told once when the file fails; capture is off from then on.
    using FailureHandler = std::function<void(const std::string& message)>;

    CaptureFile(TimeStamp stamp, FailureHandler onFailure);

    bool CaptureEnabled() const { return file.valid(); }
    const std::string& LastCaptureLine() const { return lastLine; }

    // Switches capture; turning it on appends to path, which must be a
    // regular file or missing (a FIFO, directory, device or symbolic link is
    // refused, through onFailure). Returns the new state.
    bool ToggleCapture(const std::string& path);
    void CloseCapture();
    void CaptureLine(const std::string& text, const std::string& tag);
    // The three dump lines of a 135-byte upload record.
    void CaptureRecord(const uint8_t* record);

private:
    [[nodiscard]] bool writeLine(const std::string& line);
    void fail(const std::string& what);

    common::UniqueFd file;
    std::string path;
    std::string lastLine;
    TimeStamp stamp;
    FailureHandler onFailure;
};
