#pragma once
// The optional log of all serial traffic, step numbers and upload records.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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

    bool CaptureEnabled() const { return file != nullptr; }
    const std::string& LastCaptureLine() const { return lastLine; }

    // Switches capture; turning it on appends to path. Returns the new state.
    bool ToggleCapture(const std::string& path);
    void CloseCapture();
    void CaptureLine(const std::string& text, const std::string& tag);
    // The three dump lines of a 135-byte upload record.
    void CaptureRecord(const uint8_t* record);

private:
    bool writeLine(const std::string& line);
    void fail(const std::string& what);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    std::string path;
    std::string lastLine;
    TimeStamp stamp;
    FailureHandler onFailure;
};
