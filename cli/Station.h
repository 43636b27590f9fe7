#pragma once
// A run with several ports, or unit after unit, on the command line: the
// station of the core, with each port's text on the board and the end table
// after it.

#include "jobs/station/Station.h"
#include "cli/CliJob.h"
#include "cli/CliUi.h"
#include "cli/JobPrinter.h"
#include "cli/StationBoard.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CliStation : private StationFrontEnd {
public:
    // Called once when the first unit waits for the jumpers; calls its
    // argument when the user is ready. Null: no waiting.
    using Asker = std::function<void(std::function<void()> ready)>;

    // The station's, and how its text is printed.
    struct Settings : Station::Settings {
        // Progress as redrawn rows instead of plain lines.
        bool terminal = false;
        // The terminal's width.
        int columns = 80;
        // The terminal's bell on a failed unit and a complete lot.
        bool bell = false;
    };

    CliStation(Settings settings, std::vector<StationPort> ports, Station::FormMaker makeForm, std::ostream& out,
               std::ostream& errors, Asker askToProceed, std::function<void(int status)> done);
    ~CliStation() override;

    void start() { station.start(); }
    // Standard input has ended: no more serial numbers will come.
    void serialsEnded();
    void tick() { station.tick(); }
    void interrupt() { station.interrupt(); }
    bool finished() const { return station.finished(); }
    Station& core() { return station; }

private:
    std::unique_ptr<UserInterface> makeUi(const StationPort* port, const std::string& file) override;
    std::unique_ptr<JobRunner::View> watchJob(const StationPort* port, const JobControls* form) override;
    void askToProceed(std::function<void()> ready) override;
    void portWaiting(std::size_t port) override;
    void portWaitingForSerial(std::size_t port) override;
    void portAbsent(std::size_t port) override;
    void portStopped(std::size_t port, const std::string& reason) override;
    void notice(const std::string& text) override;
    void alert(StationAlert what) override;
    void stationEnded(int status) override;

    CliUi::Report reportTo(const std::string& prefix);
    CliOutput& outputOf(const StationPort& port);
    JobPrinter::Settings printing;
    bool continuous;
    bool checks;
    bool bell;
    std::ostream& out;
    std::ostream& errors;
    Asker asker;
    StationBoard board;
    StreamOutput preparationOutput;
    CheckPreparationOutput checkPreparationOutput;
    std::map<std::string, CliOutput*> portOutputs; // by label
    // Last: its jobs report to the board and outputs above.
    Station station;
};
