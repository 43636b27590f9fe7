#pragma once
// flashupload-cli check: prepares the file as an upload would (nothing goes
// to the unit), asks the unit which firmware it holds and prints the answer
// and the verdict.

#include "jobs/JobEvents.h"
#include "jobs/JobObservers.h"
#include "jobs/JobControls.h"
#include "jobs/check/UnitCheck.h"
#include "cli/CliJob.h"
#include "cli/CliOutput.h"
#include "cli/JobPrinter.h"
#include "cli/CliUi.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

class CheckCommand : private JobObserver {
public:
    struct Settings {
        std::string port;
        std::string file; // empty: the unit's answers only
        bool force = false;
        std::string logPath;
        std::string version;
        UnitRecordTags tags;
    };
    // A job object for the preparation.
    using FormMaker = std::function<std::unique_ptr<JobControls>(UserInterface&)>;
    using CheckMaker = std::function<std::unique_ptr<UnitCheck>(UnitCheck::Settings)>;

    // done receives the exit status: 0 the checksums match (without a file:
    // the unit answered), 1 different or no answer, 2 port or file error,
    // 130 interrupted.
    CheckCommand(Settings settings, FormMaker makeForm, CheckMaker makeCheck, std::ostream& out, std::ostream& errors,
                 std::function<void(int status)> done);
    ~CheckCommand() override;
    CheckCommand(const CheckCommand&) = delete;
    CheckCommand& operator=(const CheckCommand&) = delete;

    void start();
    void tick();
    void interrupt();
    bool finished() const { return ended; }

private:
    void jobText(const JobText& text) override;
    void jobNotice(const std::string& text) override;
    void jobEnded(const JobResult& result) override;

    void checkWithRecords(const std::string& recordFile);
    void startCheck(const std::string& fileChecksum, int records);
    void printLine(const std::string& text);
    void finish(int status);

    Settings settings;
    FormMaker makeForm;
    CheckMaker makeCheck;
    std::ostream& out;
    std::ostream& errors;
    std::function<void(int)> done;
    bool ended = false;
    std::unique_ptr<CliUi> ui;
    std::unique_ptr<CliOutput> preparationOutput;
    std::unique_ptr<JobControls> preparationForm;
    std::unique_ptr<JobPrinter> preparationPrinter;
    std::unique_ptr<JobRunner> preparation;
    std::unique_ptr<UnitCheck> check;
    std::map<TextRole, std::string> shownTexts;
    std::string lastPrinted;
    // Last, so that it ends first.
    JobObservers::Subscription subscription;
};
