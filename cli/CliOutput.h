#pragma once
// Where a command-line job's text goes: finished lines, and one progress
// line that is redrawn in place on a terminal.

#include <ostream>
#include <string>

class CliOutput {
public:
    virtual ~CliOutput() = default;
    virtual void line(const std::string& text) = 0;
    virtual void progress(const std::string& text) = 0;
    // The progress line stays as drawn; what follows goes below it.
    virtual void endProgress() = 0;
};

// One job on the whole of a stream.
class StreamOutput : public CliOutput {
public:
    explicit StreamOutput(std::ostream& out) : out(out) {}
    void line(const std::string& text) override
    {
        out << text << "\n";
        out.flush();
    }
    void progress(const std::string& text) override
    {
        out << "\r" << text << "\x1b[K";
        out.flush();
    }
    void endProgress() override { out << "\n"; }

private:
    std::ostream& out;
};

// The conversion's lines, but for the upload's size and time: nothing is
// uploaded.
class CheckPreparationOutput : public CliOutput {
public:
    explicit CheckPreparationOutput(std::ostream& out) : out(out) {}
    void line(const std::string& text) override
    {
        if (text.rfind("Upload will be ", 0) != 0)
            out.line(text);
    }
    void progress(const std::string& text) override { out.progress(text); }
    void endProgress() override { out.endProgress(); }

private:
    StreamOutput out;
};
