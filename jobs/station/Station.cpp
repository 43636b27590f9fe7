#include "jobs/station/Station.h"

#include "jobs/JobLog.h"
#include "jobs/station/CheckPortJob.h"
#include "jobs/station/FormPortJob.h"
#include "firmware/UploadRecordFile.h"
#include "firmware/FileHandle.h"
#include "serial/DevicePresence.h"

#include <algorithm>

namespace {

// Ticks between looks for a device that went away, and from its coming back
// to its opening: a new device node may still be getting its permissions.
constexpr int LookTicks = 20;
constexpr int SettleTicks = 20;
// A port that does not open this many times in a row while its device is
// there will not open by waiting.
constexpr int PortErrorLimit = 3;

} // namespace

struct Station::Port {
    std::size_t index = 0;
    StationPort port;
    PortState state = PortState::Idle;
    // The front end's view outlives the job that tells it.
    std::unique_ptr<JobView> view;
    std::unique_ptr<PortJob> job;
    // Running, between two jobs: ticks until the next starts.
    std::optional<int> nextJobIn;
    // WaitingForDevice: ticks since the last look.
    int ticks = 0;
    int portErrors = 0;
    // Its device was there at some time of the run.
    bool seenPresent = false;
    // For its current unit, or its next.
    std::string serial;

    void dropJob()
    {
        job.reset();
        view.reset();
    }
};

Station::Station(Settings settings, std::vector<StationPort> given, FormMaker makeForm, StationFrontEnd& frontEnd,
                 std::function<void(int)> done)
    : settings(std::move(settings)), makeForm(std::move(makeForm)), frontEnd(frontEnd), done(std::move(done))
{
    for (std::size_t i = 0; i < given.size(); ++i) {
        auto port = std::make_unique<Port>();
        port->index = i;
        port->port = given[i];
        counts.ports.push_back(StationCount{given[i].given, given[i].device, 0, 0});
        ports.push_back(std::move(port));
    }
}

Station::~Station()
{
    for (auto& port : ports)
        port->dropJob();
}

const StationPort& Station::port(std::size_t i) const
{
    return ports.at(i)->port;
}

Station::PortState Station::portState(std::size_t i) const
{
    return ports.at(i)->state;
}

JobControls* Station::form(std::size_t i)
{
    const auto& port = ports.at(i);
    return port->job ? port->job->form() : nullptr;
}

double Station::seconds() const
{
    return settings.job.seconds ? settings.job.seconds() : 0;
}

bool Station::present(const std::string& device) const
{
    if (settings.devicePresent)
        return settings.devicePresent(device);
    return serial::devicePresent(device);
}

void Station::start()
{
    startSeconds = seconds();
    counts.lot = settings.lot;
    if (settings.clock)
        counts.start = settings.clock->isoTimestamp();
    const std::string& file = settings.job.file;
    // Nothing starts on a file other than the one the setup pinned.
    if (const std::string fault = pinnedFault(); !fault.empty()) {
        frontEnd.notice(fault);
        end(2);
        return;
    }
    const bool prepared = settings.makeCheck ? file.empty() || firmware::IsRecordFileName(file)
                                             : settings.job.kind != JobRunner::Kind::Upload ||
                                                   firmware::IsRecordFileName(file);
    if (prepared) {
        portFile = file;
        preparationEnded(0);
        return;
    }
    // The file is turned into upload records once, for every port.
    preparationUi = frontEnd.makeUi(nullptr, file);
    preparationForm = makeForm(*preparationUi, {});
    preparationView = frontEnd.watchJob(nullptr, preparationForm.get());
    JobRunner::Settings job = settings.job;
    job.kind = JobRunner::Kind::Convert;
    job.port.clear();
    job.capture = false;
    preparation = std::make_unique<JobRunner>(
        *preparationForm, job, preparationView.get(),
        [this](int s) {
            portFile = preparationForm->preparation().RecordFileName;
            checkFile.warnings = preparationForm->preparation().ConversionWarnings;
            checkFile.forced = preparationForm->preparation().ConversionForced;
            checkFile.fileSha256 = preparationForm->preparation().InputSha256;
            preparationEnded(s);
        },
        nullptr);
    preparation->start();
}

void Station::preparationEnded(int s)
{
    if (s != 0) {
        end(s);
        return;
    }
    if (settings.makeCheck && !portFile.empty()) {
        // The unit is compared with the file as an upload would send it.
        try {
            const firmware::RecordSnapshot records = firmware::ReadRecordFile(portFile);
            checkFile.fileChecksum = records.trailer();
            checkFile.records = records.blockTotal();
        } catch (const std::exception& e) {
            frontEnd.notice(e.what());
            end(2);
            return;
        }
    }
    startPorts();
}

void Station::startPorts()
{
    for (auto& port : ports) {
        if (status)
            return;
        startJob(*port);
    }
}

void Station::startJob(Port& p)
{
    p.dropJob();
    p.nextJobIn.reset();
    if (settings.lot > 0 && lotFull()) {
        p.state = PortState::HeldForLot;
        return;
    }
    // Before every unit: a file changed during the run stops its ports.
    if (const std::string fault = settings.makeCheck ? std::string() : pinnedFault(); !fault.empty()) {
        endPort(p, fault + "; this port stops");
        return;
    }
    if (settings.continuous && !settings.makeCheck && !present(p.port.device)) {
        // Said at once: a port that is not there must not pass for an idle one.
        p.state = PortState::WaitingForDevice;
        p.ticks = 0;
        if (p.seenPresent)
            frontEnd.portWaiting(p.index);
        else
            frontEnd.portAbsent(p.index);
        return;
    }
    p.seenPresent = true;
    if (settings.continuous && settings.serials == SerialPolicy::Required && p.serial.empty()) {
        if (noMoreSerials) {
            endPort(p, "");
            return;
        }
        p.state = PortState::WaitingForSerial;
        frontEnd.portWaitingForSerial(p.index);
        return;
    }
    p.state = PortState::Running;
    auto ended = [this, &p](int) { jobEnded(p); };
    if (settings.makeCheck) {
        p.view = frontEnd.watchJob(&p.port, nullptr);
        UnitCheck::Settings check = checkFile;
        check.port = p.port.given;
        check.file = settings.job.file;
        check.logPath = settings.logPath;
        check.version = settings.version;
        check.tags = settings.job.tags;
        p.job = std::make_unique<CheckPortJob>(settings.makeCheck(check), p.view.get(), settings.job.seconds, ended);
        p.job->start();
        return;
    }
    std::unique_ptr<UserInterface> ui = frontEnd.makeUi(&p.port, portFile);
    std::unique_ptr<JobControls> form = makeForm(*ui, p.port.device);
    form->setRememberPort(false);
    if (settings.lot > 0) {
        // Decided as the unit is about to be changed: units that answer in
        // the same moment on several ports never make more than the lot.
        form->setUnitGate([this, &p] { return counts.passed() + unitsInWorkBesides(&p) < settings.lot; });
    }
    form->setCaptureFileName("Capture-" + p.port.label + ".txt");
    p.view = frontEnd.watchJob(&p.port, form.get());
    JobRunner::Settings job = settings.job;
    job.port = p.port.given;
    job.file = portFile;
    if (portFile != settings.job.file)
        job.givenFile =
            JobControls::GivenFile{settings.job.file, checkFile.warnings, checkFile.forced, checkFile.fileSha256};
    job.waitForUnit = settings.continuous;
    job.tags.unitSerial = p.serial;
    p.job = std::make_unique<FormPortJob>(std::move(ui), std::move(form), job, p.view.get(), ended,
                                          [this](std::function<void()> proceed) { proceedWhenReady(std::move(proceed)); });
    p.job->start();
}

void Station::proceedWhenReady(std::function<void()> proceed)
{
    if (ready) {
        proceed();
        return;
    }
    waiting.push_back(std::move(proceed));
    if (asked)
        return;
    // The jumpers are asked for once, for every unit.
    asked = true;
    frontEnd.askToProceed([this] {
        ready = true;
        std::vector<std::function<void()>> now = std::move(waiting);
        waiting.clear();
        for (auto& go : now)
            go();
    });
}

bool Station::unitAtWork(const Port& p) const
{
    if (p.state != PortState::Running || !p.job || p.job->finished())
        return false;
    return p.job->unitAnsweredAt().has_value();
}

int Station::unitsInWorkBesides(const Port* port) const
{
    return static_cast<int>(std::count_if(ports.begin(), ports.end(),
                                          [this, port](const auto& p) { return p.get() != port && unitAtWork(*p); }));
}

int Station::unitsInWork() const
{
    return unitsInWorkBesides(nullptr);
}

std::string Station::pinnedFault() const
{
    const std::string& file = settings.job.file;
    if (settings.pinnedSha256.empty() || file.empty())
        return {};
    try {
        return pinnedFirmwareFault(file, settings.pinnedSha256);
    } catch (const std::exception& e) {
        return e.what();
    }
}

void Station::tick()
{
    if (preparation && !preparation->finished())
        preparationForm->Timer1Timer();
    for (auto& port : ports) {
        Port& p = *port;
        switch (p.state) {
        case PortState::Idle:
        case PortState::WaitingForSerial:
        case PortState::Stopped: break;
        case PortState::HeldForLot:
            // A unit in work elsewhere failed: there is room again.
            if (!lotFull())
                startJob(p);
            break;
        case PortState::Running:
            if (p.job && !p.job->finished())
                p.job->tick();
            else if (p.nextJobIn && --*p.nextJobIn <= 0) {
                startJob(p);
            }
            break;
        case PortState::WaitingForDevice:
            if (++p.ticks >= LookTicks) {
                p.ticks = 0;
                if (present(p.port.device)) {
                    p.seenPresent = true;
                    p.state = PortState::Running;
                    p.nextJobIn = SettleTicks;
                }
            }
            break;
        }
    }
    if (settings.lot > 0 && !status)
        holdForLot();
}

bool Station::lotFull() const
{
    return counts.passed() + unitsInWork() >= settings.lot;
}

void Station::holdForLot()
{
    if (!lotFull())
        return;
    // Jobs still waiting for a unit would make more than the lot: they end
    // before they meet one, and wait for the lot to need them.
    for (auto& port : ports) {
        Port& p = *port;
        if (p.state == PortState::Running && p.job && !p.job->finished() && !unitAtWork(p))
            p.job->interrupt();
    }
}

void Station::completeLot()
{
    frontEnd.alert(StationAlert::LotComplete);
    // As Stop: units in work finish, the other ports end now.
    stop();
}

void Station::jobEnded(Port& p)
{
    const JobRunner::Outcome& outcome = p.job->outcome();
    const JobEnd end = outcome.end;
    // Waiting for a unit is not a unit: only a job that met one counts, as
    // only such a job has a line in the log.
    const bool unit = !settings.continuous || (p.job->unitAnsweredAt() && !p.job->unitRecordRefused());
    if (unit) {
        // A unit's time runs from its answer: the wait for it is the
        // operator's.
        const auto answeredAt = p.job->unitAnsweredAt();
        const double unitSeconds = settings.continuous && answeredAt ? seconds() - *answeredAt
                                       : outcome.seconds;
        StationRow row;
        row.port = p.port.given;
        row.device = p.port.device;
        row.end = end;
        row.seconds = unitSeconds;
        p.job->fillRow(row);
        row.unitSerial = p.serial;
        endRows.push_back(row);
        statuses.push_back(outcome.status);
        StationCount& count = counts.ports[p.index];
        const bool passed = unitPassed(end);
        ++(passed ? count.passed : count.failed);
        if (passed && !p.serial.empty())
            passedSerials.insert(p.serial);
        // A failed unit keeps no serial: it may be scanned again for its retry.
        p.serial.clear();
        frontEnd.unitEnded(p.index, row);
        if (!passed)
            frontEnd.alert(StationAlert::UnitFailed);
        if (passed && settings.lot > 0 && counts.passed() == settings.lot) {
            // This port's end comes below; the others stop now.
            p.state = PortState::Stopped;
            frontEnd.portStopped(p.index, "");
            completeLot();
            return;
        }
    }
    if (settings.lot > 0 && outcome.end == JobEnd::Interrupted && !unit && !stopping) {
        // Ended by the lot's hold, not by the user (a complete lot stops
        // the station as Stop does).
        p.state = PortState::HeldForLot;
        return;
    }
    if (!settings.continuous || stopping) {
        p.state = PortState::Stopped;
        if (settings.continuous)
            frontEnd.portStopped(p.index, "");
        endIfDone();
        return;
    }
    switch (end) {
    case JobEnd::FileError:
    case JobEnd::ProgramError:
    case JobEnd::Interrupted:
        // The next job would meet the same fault.
        endPort(p, outcome.message.empty() ? JobEndText(end) : outcome.message);
        return;
    case JobEnd::PortError:
        if (present(p.port.device) && ++p.portErrors >= PortErrorLimit) {
            endPort(p, outcome.message);
            return;
        }
        [[fallthrough]];
    case JobEnd::PortLost:
        p.state = PortState::WaitingForDevice;
        p.ticks = 0;
        frontEnd.portWaiting(p.index);
        return;
    default:
        p.portErrors = 0;
        // The next job starts at the next tick, never inside this one's end.
        p.nextJobIn = 0;
        return;
    }
}

void Station::endPort(Port& p, const std::string& reason)
{
    p.state = PortState::Stopped;
    p.nextJobIn.reset();
    if (!reason.empty())
        statuses.push_back(2);
    frontEnd.portStopped(p.index, reason);
    endIfDone();
}

void Station::stop()
{
    stopping = true;
    if (preparation && !preparation->finished()) {
        preparation->interrupt();
        return;
    }
    for (auto& port : ports) {
        Port& p = *port;
        if (p.state == PortState::Stopped)
            continue;
        if (p.state == PortState::Running && p.job && !p.job->finished()) {
            if (!unitAtWork(p))
                p.job->interrupt();
            continue;
        }
        p.state = PortState::Stopped;
        p.nextJobIn.reset();
        frontEnd.portStopped(p.index, "");
    }
    endIfDone();
}

void Station::interrupt()
{
    stop();
    for (auto& port : ports) {
        if (port->job && !port->job->finished())
            port->job->interrupt();
    }
}

void Station::endIfDone()
{
    if (status || (preparation && !preparation->finished()))
        return;
    if (!std::all_of(ports.begin(), ports.end(), [](const auto& p) { return p->state == PortState::Stopped; }))
        return;
    end(stationStatus(statuses));
}

void Station::end(int exitStatus)
{
    if (status)
        return;
    for (auto& port : ports) {
        // A run in which a port never had its device did not do its work.
        if (settings.continuous && !settings.makeCheck && !port->seenPresent && port->state != PortState::Idle) {
            counts.ports[port->index].neverPresent = true;
            exitStatus = stationStatus({exitStatus, 1});
        }
    }
    status = exitStatus;
    for (auto& port : ports) {
        if (port->job)
            port->job->closeCapture();
    }
    counts.seconds = seconds() - startSeconds;
    if (settings.clock)
        counts.end = settings.clock->isoTimestamp();
    if (settings.continuous && !settings.logPath.empty()) {
        try {
            firmware::AppendWhole(settings.logPath, stationSummaryLogLine(counts, settings.version));
        } catch (const std::exception& e) {
            frontEnd.notice(e.what());
        }
    }
    frontEnd.stationEnded(exitStatus);
    if (done)
        done(exitStatus);
}

void Station::serialsEnded()
{
    noMoreSerials = true;
    if (settings.serials != SerialPolicy::Required)
        return;
    for (auto& port : ports) {
        if (port->state == PortState::WaitingForSerial)
            endPort(*port, "");
    }
}

const std::string& Station::portSerial(std::size_t i) const
{
    return ports.at(i)->serial;
}

int Station::lotLeft() const
{
    return settings.lot > 0 ? std::max(0, settings.lot - counts.passed()) : 0;
}

bool Station::readyForSerial(const Port& p) const
{
    if (!p.serial.empty())
        return false;
    switch (p.state) {
    case PortState::WaitingForSerial:
    case PortState::HeldForLot:
    case PortState::WaitingForDevice: return true;
    case PortState::Running: return !unitAtWork(p);
    case PortState::Idle:
    case PortState::Stopped: break;
    }
    return false;
}

Station::Scan Station::scan(const std::string& given)
{
    std::string line = given;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    line.erase(0, line.find_first_not_of(" \t"));
    if (line.empty())
        return {false, {}};
    for (auto& port : ports) {
        const StationPort& sp = port->port;
        const std::string name = sp.device.substr(sp.device.find_last_of("/\\") + 1);
        if (line == sp.given || line == sp.device || line == sp.label || line == name) {
            serialTarget = port->index;
            return {true, "The next serial number goes to port " + sp.given};
        }
    }
    if (settings.serials == SerialPolicy::None)
        return {false, "Serial number " + line + " refused: this station takes none"};
    if (line.size() > 64 || std::any_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return {false, "Serial number refused: \"" + line.substr(0, 64) + "\" is no serial number (at most 64 characters, no control codes)"};
    // A unit scanned twice is said as such, whichever port would take it.
    if (const std::string why = serialRefused(line); !why.empty())
        return {false, why};
    Port* target = nullptr;
    if (serialTarget) {
        target = ports.at(*serialTarget).get();
        serialTarget.reset();
        if (!readyForSerial(*target))
            return {false, "Serial number " + line + " refused: port " + target->port.given +
                               (target->serial.empty() ? " has a unit in work" : " has " + target->serial + " already")};
    } else {
        for (auto& port : ports) {
            if (readyForSerial(*port)) {
                target = port.get();
                break;
            }
        }
        if (!target)
            return {false, "Serial number " + line + " refused: no port is ready for a unit without one"};
    }
    takeSerial(*target, line);
    return {true, "Serial number " + line + " goes to port " + target->port.given};
}

std::string Station::serialRefused(const std::string& serial) const
{
    const bool pending = std::any_of(ports.begin(), ports.end(), [&serial](const auto& q) { return q->serial == serial; });
    if (pending)
        return "Serial number " + serial + " refused: it is already given to a unit in work (scanned twice?)";
    if (!settings.rework && (passedSerials.count(serial) > 0 ||
                             (settings.serialOnRecord && settings.serialOnRecord(serial))))
        return "Serial number " + serial + " refused: a unit with it has already passed (scanned twice?)";
    return {};
}

void Station::takeSerial(Port& p, const std::string& serial)
{
    p.serial = serial;
    if (p.state == PortState::WaitingForSerial) {
        p.state = PortState::Running;
        p.nextJobIn = 0;
    } else if (p.job && !p.job->finished()) {
        // Its job waits for the unit: the record it begins carries the serial.
        if (JobControls* form = p.job->form()) {
            UnitRecordTags tags = form->recordTags();
            tags.unitSerial = serial;
            form->setRecordTags(tags);
        }
    }
}
