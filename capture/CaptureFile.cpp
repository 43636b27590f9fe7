/*
 * Keeps a text capture of a session in a file opened for appending. Each line is shortened,
 * escaped and stamped, then written in one piece ending in CR LF; a line equal to the previous one
 * is dropped. A record is dumped as an info line and two hex lines. A failed write closes the
 * file, so later captures do nothing until the capture is toggled on again, and only the first
 * failure message is kept.
 */
#include "capture/CaptureFile.h"

#include "common/RecordLayout.h"

#include "common/ShortText.h"
#include "common/HexDigits.h"

#include <cerrno>
#include <cstring>

namespace {

// Replaces up to times occurrences of c, leftmost first. Each replacement grows the text by three
// characters, so the text is cut back to ShortTextMax after each one.
void replaceFirst(std::string& text, char c, const char* with, int times)
{
    for (int i = 0; i < times; ++i) {
        auto pos = text.find(c);
        if (pos == std::string::npos)
            return;
        text.replace(pos, 1, with);
        if (text.size() > ShortTextMax)
            text.resize(ShortTextMax);
    }
}

std::string hexBytes(const uint8_t* bytes, int count)
{
    const char* digits = common::UpperHexDigits;
    std::string text;
    for (int i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace

std::string EscapeCaptureText(std::string text)
{
    replaceFirst(text, '\n', "[lf]", 4);
    replaceFirst(text, '\r', "[cr]", 6);
    // Text holding a factory-mode command is never written as it came; it becomes one of three
    // fixed lines. The bare "FAC=" check comes last because it matches all three.
    if (text.find("FAC=E ") != std::string::npos)
        return " Factory mode enabled";
    if (text.find("FAC=D ") != std::string::npos)
        return " Factory mode disabled";
    if (text.find("FAC=") != std::string::npos)
        return " Factory mode message accepted";
    return text;
}

CaptureFile::CaptureFile(TimeStamp stamp) : stamp(std::move(stamp))
{
}

bool CaptureFile::ToggleCapture(const std::string& capturePath)
{
    // The call toggles: an open capture is closed and false returned. Otherwise the file is opened
    // and the result is whether the "[start]" line could be written.
    if (file.valid()) {
        CloseCapture();
        return false;
    }
    path = capturePath;
    common::OpenedFile opened = common::openForAppending(path);
    if (!opened.ok()) {
        fail("Cannot open capture file " + path + ": " + opened.failure);
        return false;
    }
    file = std::move(opened.fd);
    // A file that takes no line has been closed and reported.
    return writeLine("[start]");
}

void CaptureFile::CloseCapture()
{
    if (!file.valid())
        return;
    // release hands the descriptor over, so the holder cannot close it a second time. A close
    // interrupted by a signal is not reported.
    if (common::closeFd(file.release()) != 0 && errno != EINTR)
        fail("Cannot close capture file " + path + ": " + std::strerror(errno));
}

void CaptureFile::CaptureLine(const std::string& text, const std::string& tag)
{
    if (!file.valid())
        return;
    std::string escaped = EscapeCaptureText(shortText(tag + text));
    // lastLine is the escaped text without its stamp. It changes only after a successful write, so
    // a failed line is not treated as already written.
    if (escaped.empty() || escaped == lastLine)
        return;
    if (writeLine(stamp() + escaped))
        lastLine = escaped;
}

void CaptureFile::CaptureRecord(const uint8_t* record)
{
    // The data block in two lines of half a block each.
    constexpr std::size_t half = common::RecordDataSize / 2;
    // The address bytes are copied as they are, as text; the checksum byte becomes two hex digits.
    CaptureLine("  addr " + std::string(reinterpret_cast<const char*>(record), common::RecordAddressSize) + "  cksm " +
                    hexBytes(record + common::RecordChecksumAt, 1),
                "[info  ]");
    CaptureLine(hexBytes(record + common::RecordAddressSize, half), "[B0-128]");
    CaptureLine(hexBytes(record + common::RecordAddressSize + half, half), "[B128+ ]");
}

bool CaptureFile::writeLine(const std::string& line)
{
    // One write per line: a line is never mixed with another writer's.
    const std::string out = line + "\r\n";
    std::size_t done = 0;
    while (done < out.size()) {
        const std::ptrdiff_t written = common::writeSome(file.get(), out.data() + done, out.size() - done);
        // A write interrupted by a signal is retried; partial writes continue from where they
        // stopped.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes is reported as a full disk.
            const int error = written < 0 ? errno : ENOSPC;
            // Closing here makes valid() false, so CaptureLine stops writing after the first
            // failure.
            file.reset();
            fail("Cannot write capture file " + path + ": " + std::strerror(error));
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void CaptureFile::fail(const std::string& what)
{
    // Only the first failure is kept; later ones are dropped.
    if (failure.empty())
        failure = what;
}
