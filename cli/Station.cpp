#include "cli/Station.h"

#include "serial/SameDevice.h"

#include "serial/PortMap.h"

#include <algorithm>
#include <cctype>

// Declared in the order they must go: the job before its form, the form
// before the interface it reports to.
struct Station::Unit {
    StationPort port;
    std::unique_ptr<CliUi> ui;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<CliJob> job;
};

std::vector<StationPort> resolveStationPorts(const std::vector<std::string>& given,
                                             const std::function<std::string(int)>& deviceOf, std::string& error)
{
    std::vector<StationPort> ports;
    for (const std::string& text : given) {
        StationPort port{text, text, {}};
        if (serial::isPortNumberText(text)) {
            port.device = deviceOf(std::stoi(text));
            if (port.device.empty()) {
                error = "port " + text + " stands for no device (see flashupload-cli ports)";
                return {};
            }
        } else if (!serial::isDevicePathText(text)) {
            error = "port " + text + ": give a number 1 to 9 or a device path";
            return {};
        }
        for (const StationPort& earlier : ports) {
            // Two jobs on one line would talk over each other.
            if (serial::sameDevice(earlier.device, port.device)) {
                if (earlier.given == text)
                    error = "port " + text + " is given twice";
                else if (earlier.device == port.device)
                    error = "port " + text + " is " + port.device + ", given already as " + earlier.given;
                else
                    error = "ports " + earlier.given + " and " + text + " are the same device";
                return {};
            }
        }
        port.label = port.device.substr(port.device.find_last_of('/') + 1);
        ports.push_back(std::move(port));
    }
    // Two folders can hold devices of the same name; the label must still
    // tell them apart, in the output and in the capture file names.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (ports[j].label == ports[i].label) {
                ports[i].label += "-" + std::to_string(i + 1);
                break;
            }
        }
    }
    return ports;
}

Station::Station(CliJob::Settings common, std::vector<StationPort> ports, FormMaker makeForm, std::ostream& out,
                 std::ostream& errors, Asker askToProceed, std::function<void(int)> done)
    : common(std::move(common)), ports(std::move(ports)), makeForm(std::move(makeForm)), out(out), errors(errors),
      askToProceed(std::move(askToProceed)), done(std::move(done)),
      board(out, this->common.terminal, this->common.columns)
{
}

Station::~Station() = default;

TForm1& Station::form(std::size_t i)
{
    return *units.at(i)->form;
}

void Station::start()
{
    const std::string& file = common.file;
    std::string extension = file.size() >= 4 ? file.substr(file.size() - 4) : std::string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (common.kind != CliJob::Kind::Upload || extension == ".TUF") {
        startPorts(file);
        return;
    }
    // The file is turned into upload records once, for every port.
    preparationUi = std::make_unique<CliUi>(reportTo(""), file);
    preparationForm = makeForm(*preparationUi, {});
    CliJob::Settings settings = common;
    settings.kind = CliJob::Kind::Convert;
    settings.port.clear();
    settings.capture = false;
    preparation = std::make_unique<CliJob>(
        *preparationForm, settings, out,
        [this](int s) {
            if (s != 0)
                end(s);
            else
                startPorts(preparationForm->preparation().RecordFileName);
        },
        nullptr);
    preparation->start();
}

void Station::startPorts(const std::string& file)
{
    for (const StationPort& port : ports) {
        auto unit = std::make_unique<Unit>();
        unit->port = port;
        const std::string prefix = "[" + port.label + "] ";
        unit->ui = std::make_unique<CliUi>(reportTo(prefix), file);
        unit->form = makeForm(*unit->ui, port.device);
        unit->form->setRememberPort(false);
        unit->form->setCaptureFileName("Capture-" + port.label + ".txt");
        CliJob::Settings settings = common;
        settings.port = port.given;
        settings.file = file;
        settings.columns = board.columnsFor(port.label);
        unit->job = std::make_unique<CliJob>(
            *unit->form, settings, board.addPort(port.label), [this](int) { unitDone(); },
            [this](std::function<void()> proceed) { proceedWhenReady(std::move(proceed)); });
        units.push_back(std::move(unit));
    }
    // All are set up before any starts, so that none ends the run while
    // another has yet to be made.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i]->job->start();
}

CliUi::Report Station::reportTo(const std::string& prefix)
{
    return [this, prefix](const std::string& line) { board.message(errors, prefix + line); };
}

void Station::tick()
{
    if (preparation && !preparation->finished())
        preparationForm->Timer1Timer();
    for (auto& unit : units) {
        if (!unit->job->finished())
            unit->form->Timer1Timer();
    }
}

void Station::interrupt()
{
    if (preparation && !preparation->finished())
        preparation->interrupt();
    for (auto& unit : units)
        unit->job->interrupt();
}

void Station::proceedWhenReady(std::function<void()> proceed)
{
    if (ready || !askToProceed) {
        proceed();
        return;
    }
    waiting.push_back(std::move(proceed));
    if (asked)
        return;
    asked = true;
    board.message(out, "Fit the jumpers on JP2 and JP3 of every unit, turn them on, then press Enter to proceed");
    askToProceed([this] {
        ready = true;
        std::vector<std::function<void()>> now = std::move(waiting);
        waiting.clear();
        for (auto& go : now)
            go();
    });
}

void Station::unitDone()
{
    std::vector<int> statuses;
    std::vector<StationRow> rows;
    for (const auto& unit : units) {
        if (!unit->job->finished())
            return;
        const CliJob::Outcome& outcome = unit->job->outcome();
        statuses.push_back(outcome.status);
        const TForm1& form = *unit->form;
        rows.push_back(StationRow{unit->port.given, unit->port.device, outcome.end, form.upload().BlocksSent,
                                  form.upload().BlockTotal, form.upload().UnitChecksum, outcome.seconds});
    }
    std::string table = stationTable(rows);
    table.pop_back();
    board.close();
    board.message(out, "\n" + table);
    end(stationStatus(statuses));
}

void Station::end(int exitStatus)
{
    if (status)
        return;
    status = exitStatus;
    for (auto& unit : units) {
        if (unit->form->CaptureEnabled())
            unit->form->CloseCapture();
    }
    if (done)
        done(exitStatus);
}
