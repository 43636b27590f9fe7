/*
 * Parses the flashupload-cli arguments into CliOptions and provides the usage text.
 * parseCliOptions first sorts each argument into a plain word or an option, taking an option's
 * value from "--name=value" or from the next argument. The words then give the command and its
 * file, and a table matches each option given against the command's job-kind row. The records
 * command is checked on its own by checkRecordsCommand. Errors go into CliOptions::error, not
 * exceptions: errors in the option words return at once, and later checks run only while no error
 * is set, so the first one stands.
 */
#include "cli/CliOptions.h"

#include "jobs/JobKinds.h"

#include "serial/TSerial.h"

#include <algorithm>

namespace {

// Options whose value comes after "=" or in the next argument; every other word starting with "--"
// is a flag or unknown.
bool takesValue(const std::string& option)
{
    return option == "--port" || option == "--ports" || option == "--baud" || option == "--home" || option == "--log" ||
           option == "--station-name" || option == "--operator" || option == "--work-order" || option == "--unit-serial" ||
           option == "--to" || option == "--records" || option == "--from" || option == "--since" ||
           option == "--profile";
}

// "1-4", "1,3,5" or a mix; port numbers run from 1 to 9.
bool addPortRange(const std::string& text, std::vector<std::string>& ports)
{
    // A port number is exactly one digit from 1 to 9, so comparing characters orders them: "3" <
    // "7".
    auto number = [](const std::string& word) { return word.size() == 1 && word[0] >= '1' && word[0] <= '9'; };
    std::size_t start = 0;
    // Running while start <= size means a trailing comma yields an empty last item, which fails
    // the digit test; an empty text fails the same way.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        // Without a dash, first is the whole item and last repeats it, so "3" adds port 3 alone;
        // "2-4" adds 2, 3 and 4, "4-2" is refused, and "1-2-3" fails because last is "2-3".
        const std::size_t dash = item.find('-');
        const std::string first = item.substr(0, dash);
        const std::string last = dash == std::string::npos ? first : item.substr(dash + 1);
        if (!number(first) || !number(last) || last < first)
            return false;
        // Each port is appended as a one-character string; duplicates such as "1,1" or "1-3,2" are
        // kept, not merged.
        for (char n = first[0]; n <= last[0]; ++n)
            ports.emplace_back(1, n);
        // After the last item end equals size, so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return true;
}

// A rate of the serial component's list; anything else (0 included) is
// refused before a port is opened.
bool isValidBaud(const std::string& text)
{
    // Five digits at most keeps stoul from throwing, and the digit test refuses the signs and
    // leading spaces stoul would accept.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long rate = std::stoul(text);
    // Only a rate found in TSerial::ValidRates passes, so a well-formed number such as 0 is still
    // refused.
    return std::find(std::begin(TSerial::ValidRates), std::end(TSerial::ValidRates), rate) !=
           std::end(TSerial::ValidRates);
}

std::string validBaudList()
{
    // The valid rates joined with ", " for the --baud error message.
    std::string list;
    for (const auto rate : TSerial::ValidRates)
        list += (list.empty() ? "" : ", ") + std::to_string(rate);
    return list;
}

} // namespace

std::string cliUsage()
{
    return "Usage:\n"
           "  flashupload-cli ports [--json]\n"
           "  flashupload-cli convert [--force] FILE\n"
           "  flashupload-cli upload  [--port N|PATH]... [--ports RANGE] [--baud RATE] [--capture] [--fast]\n"
           "                          [--force] [--continuous | --skip-current] [--log FILE] FILE\n"
           "  flashupload-cli factory [--port N|PATH]... [--ports RANGE] [--capture] [--conversion-image] [--fast]\n"
           "                          [--continuous] [--log FILE] [--yes]\n"
           "  flashupload-cli upload|factory --continuous --profile FILE [FILE]\n"
           "  flashupload-cli check   [--port N|PATH]... [--ports RANGE] [--force] [--log FILE] [FILE]\n"
           "  flashupload-cli records push --log FILE --to URL\n"
           "  flashupload-cli records report (--log FILE... | --from URL) [--since DATE] [--json]\n"
           "  flashupload-cli records unit SERIAL (--log FILE... | --from URL)\n"
           "Common options: --home DIR, --help, --version; -- ends the options\n"
           "Record options (upload, factory, check): --station-name NAME, --operator NAME,\n"
           "  --work-order TEXT, --unit-serial TEXT, --records URL\n"
           "\n"
           "ports    lists which device each port number 1 to 9 stands for\n"
           "convert  turns a .h86/.mcs/.bin file into an upload record file (.TUF) next to it\n"
           "upload   prepares FILE (.tuf, .bin, .h86, .mcs) and uploads it into the unit\n"
           "factory  programs a blank unit through the C161 bootstrap loader (jumpers on JP2 and JP3)\n"
           "records  push: sends the units of a journal to the factory's PostgreSQL database (URL as\n"
           "         libpq takes it; the password from ~/.pgpass, a service file or PGPASSWORD);\n"
           "         a unit already there is not sent twice; report: per station and port the units,\n"
           "         passed, first-pass yield, passed per hour, unit times, resends and the failures\n"
           "         by cause, from journals or the database (--since YYYY-MM-DD, UTC); unit: the\n"
           "         history of a unit serial and the firmware it holds\n"
           "check    asks a running unit at 9600 baud for its software version and memory checksum;\n"
           "         with FILE (prepared as for upload, nothing sent) compares the checksums\n"
           "\n"
           "--port     port number 1 to 9 or a device path (default: the saved port, else 1);\n"
           "           given more than once, every unit gets the same firmware at once\n"
           "--ports    port numbers as a range or list, such as 1-4 or 1,3\n"
           "--baud     38400 (default) or 57600, for upload; the slower rates from 300 to 19200\n"
           "           work too\n"
           "--capture  logs all serial traffic to Capture.txt in the program directory\n"
           "           (Capture-DEVICE.txt for each port when there are several)\n"
           "--home     program directory for settings, capture and work files\n"
           "--fast     sends each record as soon as the unit asks for it (not the default)\n"
           "--force    converts an Intel HEX file that has faults the conversion refuses (a record\n"
           "           checksum that does not match, no end-of-file record, data written over);\n"
           "           each becomes a warning and the job log says that the file was forced\n"
           "--continuous\n"
           "           unit after unit: when a port's job ends, the next starts there with the same\n"
           "           firmware and waits, without a time limit, for the next unit to answer; a port\n"
           "           whose device goes away waits for it to come back. Ctrl-C ends the run: ports\n"
           "           between units stop at once, jobs under way are interrupted. The end shows\n"
           "           every unit and the counts per port (also written to the log)\n"
           "--skip-current\n"
           "           upload: asks the running unit for its version and checksum first (as check);\n"
           "           a unit that already holds FILE is left as it is (exit 0, logged \"current\"),\n"
           "           any other unit is uploaded after it is switched off and on\n"
           "--json     ports: the same as JSON, with each device's by-id link and USB details;\n"
           "           records report: the figures as JSON\n"
           "--log      appends a line of JSON for the job to FILE (default uploads.jsonl in the\n"
           "           program directory)\n"
           "--yes      factory: do not wait for Enter after the jumper instructions\n"
           "--station-name\n"
           "           the bench's name in each unit's record (default: the host name)\n"
           "--operator, --work-order\n"
           "           who ran the job and for which work order, in each unit's record\n"
           "--records  each unit's record also goes to the factory's PostgreSQL database at URL, in\n"
           "           the background once it is in the log; a database that is away costs a note\n"
           "           and the records go with a later run (or records push)\n"
           "--unit-serial\n"
           "           the unit's own serial number, in its record (one unit: one port, not\n"
           "           with --continuous)\n"
           "--profile  the station's profile (JSON, see the README): job, firmware pinned by its\n"
           "           SHA-256, ports, baud rate, lot and serial numbers; what it sets may not be\n"
           "           given beside it. Serial numbers are read as lines from standard input\n"
           "\n"
           "Exit status: 0 done (and verified where the job verifies), 1 the job failed,\n"
           "2 usage, port or file error, 130 interrupted. With several ports: 0 only when\n"
           "every unit succeeded, 2 when every failure was a port or file error, else 1.\n"
           "With --continuous the same over every unit; 130 when Ctrl-C interrupted a unit.\n"
           "check: 0 the checksums match (without FILE: the unit answered), 1 different or\n"
           "no answer.\n";
}

namespace {

// records push --log FILE --to URL
// records report [--log FILE]... [--from URL] [--since DATE] [--json]
// records unit SERIAL [--log FILE]... [--from URL]
CliOptions checkRecordsCommand(CliOptions& o, const std::vector<std::string>& words)
{
    // words[0] is "records"; words[1] names the action.
    if (words.size() < 2) {
        o.error = "records needs what to do: push, report or unit";
        return o;
    }
    o.recordsAction = words[1];
    // True when any option that only jobs take was given; every records action refuses them.
    // --home is not among them.
    const bool jobOptions = !o.ports.empty() || o.baud || o.capture || o.conversionImage || o.yes || o.fast ||
                            o.force || o.continuous || o.skipCurrent || o.stationName || o.operatorName ||
                            o.workOrder || o.unitSerial || o.records;
    if (o.recordsAction == "report" || o.recordsAction == "unit") {
        const bool unit = o.recordsAction == "unit";
        // unit needs three words ("records unit SERIAL"), report two; report always has two here,
        // so only unit can be short.
        const std::size_t wanted = unit ? 3 : 2;
        if (words.size() < wanted)
            o.error = "records unit needs the unit's SERIAL";
        else if (words.size() > wanted)
            o.error = "unexpected argument " + words[wanted];
        else if (o.logs.empty() == !o.from)
            o.error = "records " + o.recordsAction + " reads either journals (--log FILE) or the database (--from URL)";
        else if (jobOptions || o.to || (unit && (o.since || o.json)))
            o.error = unit ? "records unit takes only --log or --from"
                           : "records report takes only --log or --from, --since and --json";
        else if (o.since && !(o.since->size() == 10 && (*o.since)[4] == '-' && (*o.since)[7] == '-'))
            o.error = "--since " + *o.since + " is not a date: give YYYY-MM-DD";
        // The serial word is kept even when an error was set above.
        if (unit && words.size() >= 3)
            o.unitSerialAsked = words[2];
        return o;
    }
    // The push checks run in order and the first that fails gives the message.
    if (o.recordsAction != "push") {
        o.error = "unknown records command " + o.recordsAction;
    } else if (words.size() > 2) {
        o.error = "unexpected argument " + words[2];
    } else if (!o.log) {
        o.error = "records push needs --log FILE, the journal to send";
    } else if (!o.to) {
        o.error = "records push needs --to URL, the database to send to";
    } else if (jobOptions || o.json || o.from || o.since || o.logs.size() > 1) {
        o.error = "records push takes only --log and --to";
    }
    return o;
}

} // namespace

CliOptions parseCliOptions(const std::vector<std::string>& args)
{
    CliOptions o;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // After "--" every word is a command or a file, even "--fw.h86".
        if (optionsEnded) {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Only words starting with "--" split at the first "=", so "--port=/dev/ttyS0" yields the
        // value while a file name containing "=" stays a word.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // A value after "=" is used as it is; otherwise the next argument is taken, even one that
        // starts with "--".
        if (takesValue(arg)) {
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    o.error = arg + " needs a value";
                    return o;
                }
                value = args[++i];
            }
            // An empty value (an unset variable in a script) never means
            // the default: it could reach an unrelated device or file.
            if (value.empty()) {
                o.error = arg + " is given an empty value";
                return o;
            }
            // The rate is checked here, while parsing, so a bad rate never reaches a port.
            if (arg == "--baud" && !isValidBaud(value)) {
                o.error = "--baud " + value + " is not a valid baud rate: give one of " + validBaudList();
                return o;
            }
            // --port and --ports append to the same list in the order the options appear; a --port
            // value stays as given, a number or a path.
            if (arg == "--port") {
                o.ports.push_back(value);
            } else if (arg == "--ports") {
                if (!addPortRange(value, o.ports)) {
                    o.error = "--ports " + value + ": give port numbers 1 to 9 as a range or list, such as 1-4 or 1,3";
                    return o;
                }
            } else if (arg == "--station-name") {
                o.stationName = value;
            } else if (arg == "--operator") {
                o.operatorName = value;
            } else if (arg == "--work-order") {
                o.workOrder = value;
            } else if (arg == "--unit-serial") {
                o.unitSerial = value;
            } else if (arg == "--to") {
                o.to = value;
            } else if (arg == "--records") {
                o.records = value;
            } else if (arg == "--profile") {
                o.profile = value;
            } else if (arg == "--from") {
                o.from = value;
            } else if (arg == "--since") {
                o.since = value;
            } else {
                // --log is kept both as a list, for records report and unit, and as its last
                // value; --baud and --home keep only the last value given, as do the single-value
                // options above.
                if (arg == "--log")
                    o.logs.push_back(value);
                (arg == "--baud" ? o.baud : arg == "--log" ? o.log : o.home) = value;
            }
        } else if (arg == "--capture") {
            o.capture = true;
        } else if (arg == "--conversion-image") {
            o.conversionImage = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--fast") {
            o.fast = true;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--continuous") {
            o.continuous = true;
        } else if (arg == "--skip-current") {
            o.skipCurrent = true;
        } else if (arg == "--yes" || arg == "-y") {
            o.yes = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg.rfind("--", 0) == 0) {
            o.error = "unknown option " + arg;
            return o;
        } else {
            words.push_back(arg);
        }
    }
    // After the options parse, --help or --version skips every command check, even with no command
    // given.
    if (o.help || o.version)
        return o;
    if (words.empty()) {
        o.error = "no command given";
        return o;
    }
    o.command = words[0];
    // records returns from its own checks and skips the option table below.
    if (o.command == "records")
        return checkRecordsCommand(o, words);
    // A command without a job-kind row takes no file; only "ports" may lack a row without being an
    // error.
    const JobKindRow* kind = jobKindNamed(o.command);
    using File = JobKindRow::File;
    const File file = kind ? kind->file : File::None;
    // A profile may name the firmware: the file is then left out.
    const bool fileOptional = file == File::Optional || (file == File::Needed && o.profile);
    // Words wanted: 2 when the file is required, 2 when it is optional and given, else 1. A
    // Needed-file command with --profile accepts the command alone, or a file after it; a command
    // taking no file given one word more gets "unexpected argument".
    std::size_t wanted = file == File::Needed && !fileOptional ? 2 : fileOptional && words.size() >= 2 ? 2 : 1;
    if (!kind && o.command != "ports") {
        o.error = "unknown command " + o.command;
    } else if (words.size() < wanted) {
        o.error = o.command + " needs a FILE";
    } else if (words.size() > wanted) {
        o.error = "unexpected argument " + words[wanted];
    } else if (wanted == 2) {
        o.file = words[1];
    }
    // Each option given goes with the kinds of job that take it.
    const struct {
        bool given;
        bool JobKindRow::*takes;
        const char* name;
    } options[] = {
        {!o.ports.empty(), &JobKindRow::port, "--port"},
        {o.baud.has_value(), &JobKindRow::baud, "--baud"},
        {o.log.has_value(), &JobKindRow::log, "--log"},
        {o.stationName.has_value(), &JobKindRow::log, "--station-name"},
        {o.operatorName.has_value(), &JobKindRow::log, "--operator"},
        {o.workOrder.has_value(), &JobKindRow::log, "--work-order"},
        {o.unitSerial.has_value(), &JobKindRow::log, "--unit-serial"},
        {o.records.has_value(), &JobKindRow::log, "--records"},
        {o.profile.has_value(), &JobKindRow::atStation, "--profile"},
        {o.fast, &JobKindRow::fast, "--fast"},
        {o.force, &JobKindRow::force, "--force"},
        {o.continuous, &JobKindRow::continuous, "--continuous"},
        {o.skipCurrent, &JobKindRow::skipCurrent, "--skip-current"},
        {o.conversionImage, &JobKindRow::conversionImage, "--conversion-image"},
    };
    // --to, --from, --since and --json are not in the table; each is refused here outside the
    // command it belongs to.
    if (o.error.empty() && o.to)
        o.error = "--to goes with records push";
    if (o.error.empty() && (o.from || o.since))
        o.error = std::string(o.from ? "--from" : "--since") + " goes with records report or unit";
    if (o.error.empty() && o.json && o.command != "ports")
        o.error = "--json goes with ports";
    for (const auto& option : options) {
        // With no kind, every option given from the table is refused; commandsWith names the
        // commands whose rows take it.
        if (o.error.empty() && option.given && !(kind && (*kind).*option.takes))
            o.error = std::string(option.name) + " goes with " + commandsWith(option.takes);
    }
    // A line's units come fresh from the tray: asking each first would cost
    // every unit a second power-cycle.
    if (o.error.empty() && o.skipCurrent && o.continuous)
        o.error = "--skip-current does not go with --continuous: each unit would need a second power-cycle";
    // A profile is accepted only with --continuous.
    if (o.error.empty() && o.profile && !o.continuous)
        o.error = "--profile sets up a station: it goes with --continuous";
    // One serial number names one unit, never every unit of a run.
    if (o.error.empty() && o.unitSerial && (o.continuous || o.ports.size() > 1))
        o.error = "--unit-serial names one unit: it does not go with " +
                  std::string(o.continuous ? "--continuous" : "several ports");
    return o;
}
