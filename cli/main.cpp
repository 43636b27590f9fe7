// flashupload-cli: the jobs of the window, for scripts and terminals.

#include "common/ProgramVersion.h"
#include "jobs/JobLog.h"
#include "jobs/ProgramDir.h"
#include "jobs/SequencerTick.h"
#include "jobs/SystemClock.h"
#include "jobs/JobControls.h"
#include "jobs/JobKinds.h"
#include "jobs/SettingsFolder.h"
#include "jobs/ports/SavedPort.h"
#include "cli/RecordsCommand.h"
#include "cli/CheckCommand.h"
#include "cli/Console.h"
#include "cli/ExecutableDir.h"
#include "cli/loop/LineInput.h"
#include "cli/loop/PlatformLoop.h"
#include "cli/CliJob.h"
#include "cli/CliOptions.h"
#include "cli/CliUi.h"
#include "cli/ProfileOptions.h"
#include "cli/Station.h"
#include "firmware/FileHandle.h"
#include "records/UnitReport.h"
#include "serial/PortMap.h"

#include <chrono>
#include <utility>
#include <iostream>

namespace {

// Prints every mapping in the program folder's port map: one text line each, or with json an array
// of objects. It always returns 0.
int listPorts(const std::string& programDir, bool json)
{
    serial::PortMap map(programDir);
    if (json)
        std::cout << "[";
    bool first = true;
    for (const serial::PortMapping& m : map.all()) {
        const serial::DeviceDetails d = serial::PortMap::details(m.device);
        if (json) {
            // The first entry is preceded by a newline alone and later ones by a comma, so the
            // array has no trailing comma; a latency timer below zero is written as null.
            std::cout << (first ? "\n" : ",\n") << "  {\"number\": " << m.number
                      << ", \"device\": " << JsonString(m.device) << ", \"source\": " << JsonString(m.source)
                      << ", \"present\": " << (d.present ? "true" : "false") << ", \"byId\": " << JsonString(d.byIdPath)
                      << ", \"manufacturer\": " << JsonString(d.manufacturer)
                      << ", \"product\": " << JsonString(d.product)
                      << ", \"serialNumber\": " << JsonString(d.serialNumber)
                      << ", \"vendorId\": " << JsonString(d.vendorId) << ", \"productId\": " << JsonString(d.productId)
                      << ", \"latencyTimerMs\": "
                      << (d.latencyTimerMs < 0 ? std::string("null") : std::to_string(d.latencyTimerMs)) << "}";
            first = false;
            continue;
        }
        std::cout << m.number << "  ";
        // A number mapped to no device gets a placeholder, and its details are not printed.
        if (m.device.empty()) {
            std::cout << "(no device)\n";
            continue;
        }
        std::cout << m.device << "  [" << m.source << "]  " << serial::PortMap::describe(d);
        if (!d.byIdPath.empty())
            std::cout << "  " << d.byIdPath;
        if (d.latencyTimerMs >= 0)
            std::cout << "  latency timer " << d.latencyTimerMs << " ms";
        std::cout << "\n";
    }
    if (json)
        std::cout << "\n]\n";
    return 0;
}

// The steady clock's epoch is unspecified, so only differences between two calls mean anything;
// the job uses it as settings.seconds.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Done before anything is printed; its terminal flags and width decide prompting and row
    // drawing further down.
    const ConsoleInfo console = prepareConsole();
    std::vector<std::string> args = programArguments(argc, argv);
    CliOptions options = parseCliOptions(args);
    // Help and version win over a parse error; an error exits 2 after printing the usage.
    if (options.help) {
        std::cout << cliUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "flashupload-cli " << ProgramVersion << "\n";
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "flashupload-cli: " << options.error << "\n" << cliUsage();
        return 2;
    }

    // A journal goes to the database without a bench's settings.
    if (options.command == "records") {
        // Any action other than report or unit pushes the journal, and dereferences log and to, so
        // both must be set for it.
        if (options.recordsAction == "report")
            return reportRecords(options.logs, options.from, options.since, options.json, std::cout, std::cerr);
        if (options.recordsAction == "unit")
            return showUnitHistory(options.unitSerialAsked, options.logs, options.from, std::cout, std::cerr);
        return pushRecords(*options.log, *options.to, std::cout, std::cerr);
    }

    std::string programDir;
    try {
        // The program folder comes from the home option or the executable's folder; failing to
        // find it ends with 2 before any port is touched.
        programDir = resolveProgramDir(options.home, executableDir());
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    // A comports.txt that cannot be read is ignored, as missing: said once.
    if (options.command != "convert") {
        if (const std::string note = serial::PortMap(programDir).settingsNote(); !note.empty())
            std::cerr << "note: " << note << "\n";
    }
    if (options.command == "ports")
        return listPorts(programDir, options.json);

    StationProfile profile;
    // A profile is applied only when asked for. A thrown error and a returned message both exit 2;
    // only the message is followed by the usage.
    if (options.profile) {
        std::string error;
        try {
            error = applyStationProfile(options, profile);
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 2;
        }
        if (!error.empty()) {
            std::cerr << "flashupload-cli: " << error << "\n" << cliUsage();
            return 2;
        }
    }
    // With serials, standard input is read line by line as serial numbers, and the prompt to
    // proceed takes an empty line instead of Enter.
    const bool takesSerials = profile.serials != SerialPolicy::None;

    // The name stays as typed: the screens show it so.
    const std::string& file = options.file;
    if (!file.empty()) {
        try {
            // The firmware file is checked before any loop or port exists, so a bad file costs
            // nothing but status 2.
            firmware::CheckInputFile(file);
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n";
            return 2;
        }
    }

    SystemClock clock;
    serial::PortMap portMap(programDir);
    // Turns a port number into its device through the comports map, for the jobs and checks.
    auto deviceOf = [&portMap](int n) { return portMap.resolve(n).device; };
    // With no log option, the journal is uploads.jsonl in the program folder; it also feeds the
    // scanned serials check below.
    const std::string logPath = options.log.value_or(programDir + "uploads.jsonl");

    CliJob::Settings settings;
    // "ports" has been answered above: every other command is a kind of job.
    const JobKindRow& kind = *jobKindNamed(options.command);
    settings.kind = kind.kind;
    // A single job takes only the first port given; an empty port is replaced by the saved one for
    // a check.
    settings.port = options.ports.empty() ? std::string() : options.ports.front();
    settings.baud = options.baud.value_or("");
    settings.file = file;
    settings.capture = options.capture;
    settings.conversionImage = options.conversionImage;
    settings.fast = options.fast;
    settings.skipCurrent = options.skipCurrent;
    settings.force = options.force;
    settings.tags = {options.stationName.value_or(""), options.operatorName.value_or(""),
                     options.workOrder.value_or(""), options.unitSerial.value_or("")};
    settings.terminal = console.outputTerminal;
    // A width of zero or less leaves the Settings default in place.
    if (console.columns > 0)
        settings.columns = console.columns;
    settings.seconds = steadySeconds;
    // Scripts, the yes option, or input that is not a terminal let the job go on without waiting.
    const bool askUser = kind.asksToProceed && !options.yes && console.inputTerminal;

    std::unique_ptr<EventLoop> loop;
    try {
        loop = makeEventLoop(SequencerTick);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 2;
    }
    const std::unique_ptr<LineInput> input = makeLineInput(*loop);
    int status = 0;
    // The loop ends once the call that ended the job has returned.
    auto finished = [&status, &loop](int s) {
        status = s;
        loop->quit(s);
    };
    // Enter on the terminal, once; where lines are serial numbers, an empty
    // one.
    std::function<void()> proceedOnEmptyLine;
    // With serials, readLines already owns standard input and awaitLine must not be used alongside
    // it, so proceed is parked for the next empty line.
    auto waitForEnter = [&input, &proceedOnEmptyLine, takesSerials](std::function<void()> proceed) {
        if (takesSerials)
            proceedOnEmptyLine = std::move(proceed);
        else
            input->awaitLine(std::move(proceed));
    };

    // One job object for a port; a run with several ports makes one each.
    auto makeForm = [&](UserInterface& ui, const std::string& = {}) {
        // Each form gets its own serial backend on the shared loop, so a station with several
        // ports makes one per port.
        auto form =
            std::make_unique<JobControls>(ui, clock, makeSerialBackend(*loop), programDir, deviceOf);
        form->setJobLog(logPath, ProgramVersion);
        form->FormActivate();
        return form;
    };

    std::unique_ptr<CliUi> ui;
    std::unique_ptr<JobControls> form;
    std::unique_ptr<CliJob> job;
    std::unique_ptr<CliStation> station;
    std::unique_ptr<CheckCommand> check;
    std::function<void()> tick;
    std::function<void()> interrupt;
    auto makeCheck = [&](const UnitCheck::Settings& s) {
        return std::make_unique<UnitCheck>(clock, makeSerialBackend(*loop), deviceOf, s);
    };
    // The port a single job would use when none is given: the saved one.
    auto savedPort = [&] {
        // Notes from reading the settings go to standard error; with no saved port, FirstPortText
        // is used.
        CliUi notes([](const std::string& line) { std::cerr << line << "\n"; }, {});
        return SavedPortIn(SettingsFolder(programDir, notes).read(PortSettingsFileName)).value_or(FirstPortText);
    };
    // A check on at most one port runs as CheckCommand; several ports or continuous mode run a
    // station; anything else is a single job.
    if (kind.kind == JobKind::Check && options.ports.size() <= 1) {
        check = std::make_unique<CheckCommand>(
            CheckCommand::Settings{settings.port.empty() ? savedPort() : settings.port, file, options.force, logPath,
                                   ProgramVersion, settings.tags},
            [&](UserInterface& checkUi) { return makeForm(checkUi); },
            makeCheck, std::cout, std::cerr, finished);
        tick = [&check] { check->tick(); };
        interrupt = [&check] { check->interrupt(); };
    } else if (options.ports.size() > 1 || options.continuous) {
        std::string error;
        std::vector<std::string> given = options.ports;
        const bool checks = kind.kind == JobKind::Check;
        // Continuous mode with no port given works on the saved port.
        if (given.empty())
            given.push_back(savedPort());
        std::vector<StationPort> ports = resolveStationPorts(given, deviceOf, error);
        if (!error.empty()) {
            std::cerr << "flashupload-cli: " << error << "\n";
            return 2;
        }
        CliStation::Settings stationSettings;
        stationSettings.job = settings;
        stationSettings.terminal = settings.terminal;
        stationSettings.columns = settings.columns;
        stationSettings.continuous = options.continuous;
        stationSettings.clock = &clock;
        stationSettings.logPath = logPath;
        stationSettings.version = ProgramVersion;
        stationSettings.lot = profile.lot;
        stationSettings.pinnedSha256 = profile.firmwareSha256.value_or("");
        stationSettings.serials = profile.serials;
        stationSettings.rework = profile.rework;
        stationSettings.bell = profile.sound && console.outputTerminal;
        // Passed serials are read only when units are scanned and rework is off; an unreadable
        // journal exits 2.
        if (takesSerials && !profile.rework) {
            // A unit scanned twice is told by the journal's passed units.
            try {
                stationSettings.serialOnRecord = records::passedSerialIn(logPath);
            } catch (const std::exception& e) {
                std::cerr << "error: " << e.what() << "\n";
                return 2;
            }
        }
        if (checks)
            stationSettings.makeCheck = makeCheck;
        station = std::make_unique<CliStation>(stationSettings, std::move(ports), makeForm, std::cout, std::cerr,
                                               askUser ? CliStation::Asker(waitForEnter) : nullptr, finished);
        tick = [&station] { station->tick(); };
        interrupt = [&station] { station->interrupt(); };
        if (takesSerials) {
            input->readLines([&station, &proceedOnEmptyLine](const std::string& line) {
                // exchange clears proceed before calling it, so a second empty line is a scan and
                // proceed may park a new one.
                if (line.empty() && proceedOnEmptyLine) {
                    std::exchange(proceedOnEmptyLine, nullptr)();
                    return;
                }
                // A taken scan's message goes to standard output and a refused one to standard
                // error.
                const Station::Scan scan = station->core().scan(line);
                if (!scan.message.empty())
                    (scan.taken ? std::cout : std::cerr) << scan.message << std::endl;
            },
                             [&station] { station->serialsEnded(); });
        }
    } else {
        // The form's notes go to standard error, leaving standard output to the job.
        ui = std::make_unique<CliUi>([](const std::string& line) { std::cerr << line << "\n"; }, file);
        form = makeForm(*ui);
        // The prompt is printed and waited for only when askUser holds; otherwise the job proceeds
        // at once.
        job = std::make_unique<CliJob>(*form, settings, std::cout, finished, [&](std::function<void()> proceed) {
            if (!askUser) {
                proceed();
                return;
            }
            std::cout << "Fit the jumpers on JP2 and JP3, turn the unit on, then press Enter to proceed" << std::endl;
            waitForEnter(std::move(proceed));
        });
        // The single job is driven by its form's timer handler at each loop tick.
        tick = [&form] { form->Timer1Timer(); };
        interrupt = [&job] { job->interrupt(); };
    }

    std::unique_ptr<BackgroundRecords> recordsSending;
    if (options.records) {
        std::string error;
        // A failure to start sending exits 2, before any job has been started.
        recordsSending = sendRecordsInBackground(logPath, *options.records, error);
        if (!recordsSending) {
            std::cerr << "flashupload-cli: " << error << "\n";
            return 2;
        }
    }
    // What waits for the database is said once, at the end.
    auto recordsNote = [&recordsSending] {
        if (recordsSending)
            if (const std::string note = recordsSending->finish(); !note.empty())
                std::cerr << "note: " << note << "\n";
    };

    // Both handlers go through the tick and interrupt chosen above for the mode.
    loop->onInterrupt([&interrupt] { interrupt(); });
    loop->onTick([&tick] { tick(); });

    if (check)
        check->start();
    else if (station)
        station->start();
    else
        job->start();
    // A job that ended inside start has already called finished, so status holds its result and
    // the loop is not run.
    if (check ? check->finished() : station ? station->finished() : job->finished()) {
        recordsNote();
        return status;
    }
    const int result = loop->run();
    // Only a single job has a form here; its capture is closed once the loop has ended.
    if (form && form->CaptureEnabled())
        form->CloseCapture();
    // Said after the loop, whatever the result, as on the early return.
    recordsNote();
    return result;
}
