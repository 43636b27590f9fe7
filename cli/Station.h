#pragma once
// One command-line run with several ports: the file is prepared once, then
// every port runs its own job object and sequencer, ticked together, and
// a unit that fails ends its own job only.

#include "cli/CliJob.h"
#include "cli/CliUi.h"
#include "cli/StationBoard.h"
#include "cli/StationReport.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct StationPort {
    std::string given; // as typed: a number or a device path
    std::string device;
    std::string label; // the device's own name, for prefixes and capture files
};

// The ports as given, each with its device; an error names a port that
// stands for no device or a device given twice.
std::vector<StationPort> resolveStationPorts(const std::vector<std::string>& given,
                                             const std::function<std::string(int)>& deviceOf, std::string& error);

class Station {
public:
    // A job object for the device (empty for the preparation), reporting
    // through ui; activated, with its log set.
    using FormMaker = std::function<std::unique_ptr<TForm1>(UserInterface& ui, const std::string& device)>;
    // Called once when the first unit waits for the jumpers; calls its
    // argument when the user is ready. Null: no waiting.
    using Asker = std::function<void(std::function<void()> ready)>;

    Station(CliJob::Settings common, std::vector<StationPort> ports, FormMaker makeForm, std::ostream& out,
            std::ostream& errors, Asker askToProceed, std::function<void(int status)> done);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    void start();
    // One tick (SequencerTick) of every job still running.
    void tick();
    void interrupt();
    bool finished() const { return status.has_value(); }

    std::size_t size() const { return units.size(); }
    TForm1& form(std::size_t i);

private:
    struct Unit;
    void startPorts(const std::string& file);
    // Errors of one job, prefixed, on the error stream between the rows.
    CliUi::Report reportTo(const std::string& prefix);
    void unitDone();
    void proceedWhenReady(std::function<void()> proceed);
    void end(int exitStatus);

    CliJob::Settings common;
    std::vector<StationPort> ports;
    FormMaker makeForm;
    std::ostream& out;
    std::ostream& errors;
    Asker askToProceed;
    std::function<void(int)> done;
    StationBoard board;

    // Members go in reverse order: every job before its form, every form
    // before the interface it reports to, the board's outputs last.
    std::unique_ptr<CliUi> preparationUi;
    std::unique_ptr<TForm1> preparationForm;
    std::unique_ptr<CliJob> preparation;
    std::vector<std::unique_ptr<Unit>> units;
    bool asked = false;
    bool ready = false;
    std::vector<std::function<void()>> waiting;
    std::optional<int> status;
};
