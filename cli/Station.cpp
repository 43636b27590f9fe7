/*
 * Puts the core Station on the command line. Each port gets one board output and a JobPrinter for
 * each job, while errors and notes go through the board to the error stream. The file's
 * preparation prints straight to out. When the station ends, the board is closed and the unit
 * table is printed below it.
 */
#include "cli/Station.h"

// Checks are on when makeCheck is set. station is declared last, so it is built last, once the
// board and outputs it calls back into through *this already exist.
CliStation::CliStation(Settings settings, std::vector<StationPort> ports, Station::FormMaker makeForm,
                       std::ostream& out, std::ostream& errors, Asker askToProceed, std::function<void(int)> done)
    : printing{settings.job.kind, settings.terminal, settings.columns, settings.job.seconds},
      continuous(settings.continuous), checks(settings.makeCheck != nullptr), bell(settings.bell), out(out),
      errors(errors),
      asker(std::move(askToProceed)), board(out, settings.terminal, settings.columns), preparationOutput(out),
      checkPreparationOutput(out), station(settings, std::move(ports), std::move(makeForm), *this, std::move(done))
{
}

CliStation::~CliStation() = default;

CliUi::Report CliStation::reportTo(const std::string& prefix)
{
    // The lambda captures this: a Report must not outlive the CliStation. The prefix is copied
    // into it.
    return [this, prefix](const std::string& line) { board.message(errors, prefix + line); };
}

std::unique_ptr<UserInterface> CliStation::makeUi(const StationPort* port, const std::string& file)
{
    // A null port is the file's preparation, whose lines carry no label.
    return std::make_unique<CliUi>(reportTo(port ? "[" + port->label + "] " : ""), file);
}

CliOutput& CliStation::outputOf(const StationPort& port)
{
    // operator[] makes a null entry the first time a label is seen, so each label adds one board
    // row, once; later calls reuse it.
    CliOutput*& output = portOutputs[port.label];
    if (!output)
        output = &board.addPort(port.label);
    return *output;
}

std::unique_ptr<JobRunner::View> CliStation::watchJob(const StationPort* port, const JobControls* form)
{
    JobPrinter::Settings settings = printing;
    // With no port the job is the preparation, printed as a conversion. With checks on, the
    // CheckPreparationOutput drops the upload's size and time lines.
    if (!port) {
        settings.kind = JobRunner::Kind::Convert;
        return std::make_unique<JobPrinter>(form, settings,
                                            checks ? static_cast<CliOutput&>(checkPreparationOutput) : preparationOutput);
    }
    // A check's lines are those of the upload's screen.
    if (checks)
        settings.kind = JobRunner::Kind::Upload;
    // Each port's progress is kept within its own share of the board's width.
    settings.columns = board.columnsFor(port->label);
    return std::make_unique<JobPrinter>(form, settings, outputOf(*port));
}

void CliStation::askToProceed(std::function<void()> ready)
{
    // With no asker the jobs go on at once, with no prompt.
    if (!asker) {
        ready();
        return;
    }
    board.message(out, "Fit the jumpers on JP2 and JP3 of every unit, turn them on, then press Enter to proceed");
    asker(std::move(ready));
}

void CliStation::portWaiting(std::size_t port)
{
    const StationPort& p = station.port(port);
    outputOf(p).line("Waiting for " + p.device + " to come back");
}

void CliStation::portWaitingForSerial(std::size_t port)
{
    outputOf(station.port(port)).line("The next unit waits for its serial number: a line on standard input");
}

void CliStation::serialsEnded()
{
    // A required number can no longer come: nothing waits for one in silence.
    board.message(errors, "note: standard input has ended: no more serial numbers; each port ends once its "
                          "units with one are done");
    station.serialsEnded();
}

void CliStation::portAbsent(std::size_t port)
{
    const StationPort& p = station.port(port);
    outputOf(p).line(absentPortText(p));
}

void CliStation::portStopped(std::size_t port, const std::string& reason)
{
    // An empty reason prints nothing.
    if (!reason.empty())
        board.message(errors, "[" + station.port(port).label + "] stopped: " + reason);
}

void CliStation::notice(const std::string& text)
{
    board.message(errors, "error: " + text);
}

void CliStation::alert(StationAlert what)
{
    // The bell rings for every alert passed in, not only for a complete lot.
    if (bell)
        errors << '\a' << std::flush;
    if (what == StationAlert::LotComplete)
        board.message(out, station.summary().lotText() + ": every port stops once its unit is done");
}

void CliStation::stationEnded(int)
{
    // The board is closed first, so the table goes below it rather than among redrawn rows.
    board.close();
    // A file that could not be prepared reached no port: nothing to count.
    bool started = false;
    // The station counts as started if any port ever left Idle.
    for (std::size_t i = 0; i < station.size(); ++i)
        started = started || station.portState(i) != Station::PortState::Idle;
    if (!started)
        return;
    std::string text;
    // A continuous run with no rows shows only the summary; otherwise the table comes first, then
    // the summary after a line break.
    if (!station.rows().empty() || !continuous)
        text = stationTable(station.rows(), checks);
    if (continuous)
        text += (text.empty() ? "" : "\n") + stationSummaryTable(station.summary());
    if (text.empty())
        return;
    // text is not empty here, so pop_back is defined; it drops the tables' last character.
    text.pop_back();
    board.message(out, "\n" + text);
}
