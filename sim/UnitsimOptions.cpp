/*
 * Turns the command line into UnitsimOptions through one table of options, each with its argument
 * name, help text and a function that checks and stores the value. The same table drives both the
 * parser and the help text, so an option added there appears in both. Values are checked strictly:
 * whole numbers within a range, hexadecimal bytes, a hexadecimal string of fixed length, a record
 * file checked against the main memory size, and a rate. Any refusal is thrown as UsageError,
 * naming the option and the text given.
 */
#include "sim/UnitsimOptions.h"

#include "sim/FlashRecords.h"
#include "sim/SimulatedUnit.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace sim {

namespace {

constexpr int64_t kMaxMs = 86'400'000; // a day is more than any unit takes

struct Option {
    const char* name;
    const char* argument; // nullptr for a switch
    const char* help;
    // Receives the option name as matched, without any "=value" part, so that a refusal can name
    // it.
    std::function<void(UnitsimOptions&, const std::string& name, const std::string& value)> apply;
};

// Every rejected value goes this way. For example, "--erase-ms abc" gives "--erase-ms needs a
// whole number of milliseconds from 0 to 86400000, not 'abc'".
[[noreturn]] void refuse(const std::string& option, const std::string& what, const std::string& value)
{
    throw UsageError(option + " needs " + what + ", not '" + value + "'");
}

int64_t wholeNumber(const std::string& option, const std::string& value, int64_t max, const char* what)
{
    int64_t number = 0;
    const char* end = value.data() + value.size();
    // from_chars must consume the whole text. "12ms" stops at 'm' and is refused, as are a leading
    // '+', which from_chars does not accept, a negative number, empty text, anything above max,
    // and a number too large for int64_t.
    const auto [ptr, ec] = std::from_chars(value.data(), end, number);
    if (value.empty() || ec != std::errc() || ptr != end || number < 0 || number > max)
        refuse(option, what, value);
    return number;
}

int64_t milliseconds(const std::string& option, const std::string& value)
{
    // The limit is checked in milliseconds before multiplying, so the result is at most
    // 86,400,000,000 microseconds and fits int64_t; "1500" gives 1,500,000.
    return wholeNumber(option, value, kMaxMs, "a whole number of milliseconds from 0 to 86400000") * 1000;
}

int count(const std::string& option, const std::string& value)
{
    // The cap of a million keeps the cast to int lossless.
    return static_cast<int>(wholeNumber(option, value, 1'000'000, "a whole number from 0 to 1000000"));
}

// Accepts only the ASCII digits and the letters a to f in either case; the locale plays no part.
std::optional<unsigned> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

uint8_t hexByte(const std::string& option, const std::string& value)
{
    std::string digits = value;
    // The prefix is stripped only when something follows it. "0xD5" becomes "D5", while "0x" alone
    // stays two characters and fails on 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    unsigned byte = 0;
    // One or two digits are allowed, so "5" gives 5 but "123" or "0x123" are refused.
    if (digits.empty() || digits.size() > 2)
        refuse(option, "a byte in hexadecimal such as D5", value);
    for (char c : digits) {
        const std::optional<unsigned> digit = hexDigit(c);
        if (!digit)
            refuse(option, "a byte in hexadecimal such as D5", value);
        // For "D5" this gives 13 * 16 + 5 = 213.
        byte = byte * 16 + *digit;
    }
    return static_cast<uint8_t>(byte);
}

std::vector<uint8_t> hexBytes(const std::string& option, const std::string& value, std::size_t size)
{
    const std::string what = std::to_string(size * 2) + " hexadecimal digits";
    // The length is checked before any digit, and the message shows how many were given. No "0x"
    // prefix is accepted here; 172 bytes need exactly 344 digits.
    if (value.size() != size * 2)
        refuse(option, what + " (" + std::to_string(value.size()) + " given)", value);
    std::vector<uint8_t> bytes;
    // The even length checked above keeps value[i + 1] in range. Digits pair high then low, so
    // "0A" gives 10.
    for (std::size_t i = 0; i < value.size(); i += 2) {
        const std::optional<unsigned> high = hexDigit(value[i]);
        const std::optional<unsigned> low = hexDigit(value[i + 1]);
        if (!high || !low)
            refuse(option, what, value);
        bytes.push_back(static_cast<uint8_t>(*high * 16 + *low));
    }
    return bytes;
}

std::vector<uint8_t> recordFile(const std::string& option, const std::string& path)
{
    // Opened in binary mode, so the bytes come in unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError(option + " " + path + ": cannot be read");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a read error is refused here; an empty file goes on to the record check.
    if (in.bad())
        throw UsageError(option + " " + path + ": cannot be read");
    // A nonempty text from recordsFault says what is wrong with the records for a memory of
    // kMainMemorySize; it is appended after the option and path.
    if (const std::string fault = recordsFault(bytes, kMainMemorySize); !fault.empty())
        throw UsageError(option + " " + path + ": " + fault);
    return bytes;
}

double rate(const std::string& option, const std::string& value)
{
    double number = 0;
    const char* end = value.data() + value.size();
    // from_chars for double accepts forms such as "2.5" and "1e3". It also parses "inf" and "nan",
    // which the isfinite check refuses; the range is 0 to 100000 bytes per second.
    const auto [ptr, ec] = std::from_chars(value.data(), end, number);
    if (value.empty() || ec != std::errc() || ptr != end || !std::isfinite(number) || number < 0 || number > 100000)
        refuse(option, "a number of bytes per second from 0 to 100000", value);
    return number;
}

const std::vector<Option>& options()
{
    // Built once, on the first call. The order of entries is the order they appear in the help
    // text.
    static const std::vector<Option> table = {
        {"--link", "PATH",
         "make PATH a symbolic link to the unit's pseudo-terminal (required); "
         "an existing symbolic link is replaced, any other file is left alone",
         [](UnitsimOptions& o, const std::string&, const std::string& v) { o.linkPath = v; }},
        {"--ready-file", "PATH", "write the pseudo-terminal's device path into PATH once the link exists",
         [](UnitsimOptions& o, const std::string&, const std::string& v) { o.readyFile = v; }},
        {"--quiet", nullptr, "no event lines on standard error",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.quiet = true; }},
        {"--jumpers", nullptr,
         "start with jumpers on JP2 and JP3: the C161 bootstrap loader (factory job) "
         "instead of the boot block",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.unit.jumpersFitted = true; }},
        {"--application", nullptr,
         "the unit holds working firmware: without jumpers its boot block answers \"U\" for "
         "the boot window after power-up, then its application runs (the version and checksum "
         "queries at 9600 baud)",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.unit.runsApplication = true; }},
        {"--boot-window-ms", "MS",
         "how long after power-up the boot block of a unit with working firmware (--application, "
         "or a finished upload) takes \"U\" into an upload before the application starts; "
         "0 starts the application at once (default 500)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.bootWindowUs = milliseconds(n, v);
         }},
        {"--flash", "FILE",
         "start with the records of the upload record file FILE (.TUF) in the main flash",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) { o.unit.flashRecords = recordFile(n, v); }},
        {"--power-on-ms", "MS", "deaf and mute for MS after each power-up (default 0)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.powerOnDelayUs = milliseconds(n, v);
         }},
        {"--erase-ms", "MS", "time from \"ERASING...\" to \"ERASE COMPLETE\" (default 1500)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.eraseTimeUs = milliseconds(n, v);
         }},
        {"--erase-errors", "N",
         "report N erase errors (\"ERASE ERROR: \" and \"BLOCK BASE INDEX: \" pairs) "
         "during the erase (default 0)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) { o.unit.eraseErrorPairs = count(n, v); }},
        {"--erase-error-interval-ms", "MS",
         "time between erase error reports (default 300); the erase "
         "lasts at least one interval after the last report",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.eraseErrorIntervalUs = milliseconds(n, v);
         }},
        {"--erase-error-code", "HEX", "value reported after \"ERASE ERROR: \" (default A0)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) { o.unit.eraseErrorCode = hexByte(n, v); }},
        {"--erase-timeout", nullptr,
         "end the erase with \"ERASE BLOCK TIMEOUT: \" instead of completing; "
         "the unit then halts until it is power-cycled",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.unit.eraseBlockTimeout = true; }},
        {"--write-ms", "MS", "time to write a good record before the next request (default 0)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.recordWriteTimeUs = milliseconds(n, v);
         }},
        {"--frame-gap-ms", "MS", "a pause this long inside a record drops what came of it (default 500)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) { o.unit.frameGapUs = milliseconds(n, v); }},
        {"--reboot-ms", "MS",
         "deaf time after \"THANK YOU\" before the application answers at 9600 baud "
         "(default 2000)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.rebootTimeUs = milliseconds(n, v);
         }},
        {"--corrupt-every", "N", "every N-th record arrives damaged and is answered \"RESEND BLOCK\"",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.corruptEveryRecord = count(n, v);
         }},
        {"--stray-byte-in-resend", nullptr,
         "line noise in every \"RESEND BLOCK\": a stray byte 0x7F after \"RE\"",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.unit.strayByteInResend = true; }},
        {"--drop-every", "N", "stay silent after every N-th good record (it is written all the same)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) { o.unit.dropEveryRecord = count(n, v); }},
        {"--fail-at", "N", "answer \"UPLOAD FAILED\" instead of the N-th \"SEND BLOCK\" and halt",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) { o.unit.failAtRequest = count(n, v); }},
        {"--vanish-after", "N", "disappear after N good records: the pseudo-terminal closes",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.vanishAfterRecords = count(n, v);
         }},
        {"--id-byte", "HEX", "identification byte of the C161 after the zero byte (default D5)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.identificationByte = hexByte(n, v);
         }},
        {"--bad-checksum-every", "N", "answer every N-th bootstrap command with a wrong checksum",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.badChecksumEveryCommand = count(n, v);
         }},
        {"--loader2", "HEX",
         "the 172 bytes of Loader 2 (344 hex digits) the unit insists on "
         "(default: the program's built-in Loader 2)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.expectedLoader2 = hexBytes(n, v, 172);
         }},
        {"--noise", "RATE", "random noise bytes towards the PC, RATE per second on average (default 0)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             o.unit.noiseBytesPerSecond = rate(n, v);
         }},
        {"--seed", "N", "seed of the noise, so a run can be repeated (default 1)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             // wholeNumber works in int64_t, so the seed is limited to its largest value even
             // though the field is unsigned.
             o.unit.noiseSeed =
                 static_cast<uint64_t>(wholeNumber(n, v, std::numeric_limits<int64_t>::max(), "a whole number"));
         }},
        {"--latency-ms", "MS",
         "hold the unit's replies as a USB serial adapter with this latency timer does: "
         "until MS have passed since the first byte held, or until its 62-byte buffer is full (default 0)",
         [](UnitsimOptions& o, const std::string& n, const std::string& v) {
             // The 255 limit is checked in milliseconds before converting to microseconds.
             o.unit.adapterLatencyUs = wholeNumber(n, v, 255, "a whole number of milliseconds from 0 to 255") * 1000;
         }},
        {"--silent", nullptr, "the unit never sends anything",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.unit.silent = true; }},
        {"--help", nullptr, "show this text and exit",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.help = true; }},
        {"--version", nullptr, "show the version and exit",
         [](UnitsimOptions& o, const std::string&, const std::string&) { o.version = true; }},
    };
    return table;
}

} // namespace

UnitsimOptions parseUnitsimOptions(const std::vector<std::string>& args)
{
    UnitsimOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first '=' and only in words starting with "--", so "--link=a=b" gives the
        // value "a=b". A value taken from the next argument is used as it stands, so "--link
        // --quiet" sets the link path to "--quiet".
        if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const Option* option = nullptr;
        // Names must match exactly, so a prefix such as "--lin" is unknown. The loop runs through
        // the whole table, but each name appears in it once.
        for (const Option& candidate : options())
            if (name == candidate.name)
                option = &candidate;
        if (!option)
            throw UsageError("unknown option '" + args[i] + "' (see --help)");
        std::string value;
        if (option->argument) {
            if (inlineValue) {
                value = *inlineValue;
            } else {
                // An option that needs a value and comes last on the line is refused.
                if (i + 1 >= args.size())
                    throw UsageError(name + " needs a value " + option->argument);
                value = args[++i];
            }
        } else if (inlineValue) {
            // A switch given a value, such as "--quiet=1", is refused rather than ignored.
            throw UsageError(name + " takes no value, not '" + *inlineValue + "'");
        }
        // Options are applied in command-line order, so a later repeat of the same option
        // overwrites an earlier one.
        option->apply(result, name, value);
    }
    // The check runs only after every argument is parsed. An unknown option is refused even
    // alongside --help, while --help or --version alone need no link.
    if (!result.help && !result.version && result.linkPath.empty())
        throw UsageError("--link PATH is required (see --help)");
    return result;
}

std::string unitsimHelp()
{
    std::string text = "Usage: unitsim --link PATH [options]\n"
                       "\n"
                       "Simulates one unit on a pseudo-terminal, so the upload utility can be tried\n"
                       "without a unit: point its port at PATH. Without jumpers the unit starts in its\n"
                       "boot block (software upload; after \"THANK YOU\" and the re-boot its application\n"
                       "answers queries at 9600 baud); with --jumpers it starts in the C161 bootstrap\n"
                       "loader at 19200 baud, whose loaded image then runs the upload at 38400 baud.\n"
                       "With --application it holds working firmware, as a unit flashed before: after\n"
                       "each power-up its boot block answers \"U\" for a short window (--boot-window-ms),\n"
                       "then its application runs. A finished upload leaves a unit so at its next\n"
                       "power-up; one cut short after its erase began leaves it waiting in its boot\n"
                       "block.\n"
                       "\n"
                       "Faults are off unless asked for; a count N of 0 leaves its fault off.\n"
                       "\n"
                       "Options:\n";
    // Help texts are word-wrapped into a column.
    constexpr std::size_t helpColumn = 30;
    // Help text starts at column 30 and wraps before column 79; continuation lines are indented to
    // the same column.
    constexpr std::size_t width = 79;
    for (const Option& option : options()) {
        std::string line = std::string("  ") + option.name;
        if (option.argument)
            line += std::string(" ") + option.argument;
        // A name and argument of 29 characters or more get a line to themselves. For example, "
        // --erase-error-interval-ms MS" is 30 characters, so its help starts on the next line at
        // the column; this keeps at least two spaces before the help.
        if (line.size() + 2 > helpColumn) {
            text += line + "\n";
            line.clear();
        }
        std::string word;
        // The appended space flushes the last word inside the loop. Consecutive spaces in a help
        // text would yield empty words and extra spaces.
        for (char c : std::string(option.help) + " ") {
            if (c != ' ') {
                word.push_back(c);
                continue;
            }
            // A line wraps only once it has reached the column, so the first word after the name
            // always stays on its line. A single word wider than the room runs past the width.
            if (line.size() >= helpColumn && line.size() + 1 + word.size() > width) {
                text += line + "\n";
                line.clear();
            }
            // Both a short first line and a fresh line after a wrap are padded with spaces out to
            // the column before the word.
            if (line.size() < helpColumn)
                line.resize(helpColumn, ' ');
            else
                line.push_back(' ');
            line += word;
            word.clear();
        }
        // The last, partly filled line of each option is flushed here.
        text += line + "\n";
    }
    text += "\n"
            "Signals:\n"
            "  SIGINT, SIGTERM  stop: remove the link and print the summary as JSON on\n"
            "                   standard output (records accepted, resends asked, memory\n"
            "                   checksums, bootstrap commands, faults injected)\n"
            "  SIGUSR1          power-cycle the unit; both flashes keep their contents\n"
            "  SIGUSR2          move the jumpers (fit or remove both); read at the next\n"
            "                   power-up\n"
            "\n"
            "A unit that has vanished stays gone until unitsim is stopped.\n"
            "Exit status: 0 after a stop, 1 if the pseudo-terminal or link could not be\n"
            "made, 2 for a usage error.\n";
    return text;
}

} // namespace sim
