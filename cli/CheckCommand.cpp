/*
 * Runs the check command in up to two stages: an optional conversion of the given file through a
 * JobRunner, then a UnitCheck that asks the unit. start picks the path. A record file skips the
 * conversion, and no file goes straight to the unit with an empty checksum and zero records. tick
 * and interrupt go to whichever stage is live, and the observer callbacks print the check's texts.
 * Every path ends through finish, which reports the exit status once; after that, ticks,
 * interrupts and job events are ignored.
 */
#include "cli/CheckCommand.h"

#include "firmware/UploadRecordFile.h"

CheckCommand::CheckCommand(Settings settings, FormMaker makeForm, CheckMaker makeCheck, std::ostream& out,
                           std::ostream& errors, std::function<void(int)> done)
    : settings(std::move(settings)), makeForm(std::move(makeForm)), makeCheck(std::move(makeCheck)), out(out),
      errors(errors), done(std::move(done))
{
}

CheckCommand::~CheckCommand() = default;

void CheckCommand::start()
{
    // The CliUi writes its lines to the error stream; it is kept as a member because the
    // preparation form is made on it and outlives this call.
    ui = std::make_unique<CliUi>([this](const std::string& line) { errors << line << std::endl; }, settings.file);
    if (settings.file.empty()) {
        startCheck("", 0);
        return;
    }
    if (firmware::IsRecordFileName(settings.file)) {
        checkWithRecords(settings.file);
        return;
    }
    // Converted as an upload converts it; the unit is not touched meanwhile.
    preparationForm = makeForm(*ui);
    CliJob::Settings convert;
    convert.kind = CliJob::Kind::Convert;
    convert.file = settings.file;
    convert.force = settings.force;
    preparationOutput = std::make_unique<CheckPreparationOutput>(out);
    preparationPrinter = std::make_unique<JobPrinter>(preparationForm.get(), CliJob::printerSettings(convert),
                                                      *preparationOutput);
    // The runner's callback is the only way the conversion stage ends: a nonzero status ends the
    // command with that status, and 0 moves on to the record file the conversion wrote.
    preparation = std::make_unique<JobRunner>(
        *preparationForm, convert, preparationPrinter.get(),
        [this](int status) {
            if (status != 0)
                finish(status);
            else
                checkWithRecords(preparationForm->preparation().RecordFileName);
        },
        nullptr);
    preparation->start();
}

void CheckCommand::checkWithRecords(const std::string& recordFile)
{
    firmware::RecordSnapshot records;
    try {
        // Any exception from reading the record file ends the command with 2, the file-error
        // status, before the unit is asked.
        records = firmware::ReadRecordFile(recordFile);
    } catch (const std::exception& e) {
        errors << "error: " << e.what() << std::endl;
        finish(2);
        return;
    }
    // The record file's trailer is the checksum the unit's answer is compared with, and blockTotal
    // is its record count.
    printLine("File checksum: " + records.trailer());
    startCheck(records.trailer(), records.blockTotal());
}

void CheckCommand::startCheck(const std::string& fileChecksum, int records)
{
    UnitCheck::Settings unit;
    unit.port = settings.port;
    unit.fileChecksum = fileChecksum;
    unit.file = settings.file;
    unit.records = records;
    // Only a converted file has a preparation form; a record file or no file leaves the warnings,
    // hash and forced flag at their defaults.
    if (preparationForm) {
        unit.warnings = preparationForm->preparation().ConversionWarnings;
        unit.fileSha256 = preparationForm->preparation().InputSha256;
        unit.forced = preparationForm->preparation().ConversionForced;
    }
    unit.logPath = settings.logPath;
    unit.version = settings.version;
    unit.tags = settings.tags;
    check = makeCheck(std::move(unit));
    // The subscription is taken before start, so events the check sends while starting reach this
    // observer.
    subscription = check->subscribe(*this);
    check->start();
}

void CheckCommand::tick()
{
    if (ended)
        return;
    // While the conversion runs, the form's timer drives it; once it has finished, ticks go to the
    // check if one has been made.
    if (preparation && !preparation->finished())
        preparationForm->Timer1Timer();
    else if (check)
        check->tick();
}

void CheckCommand::interrupt()
{
    if (ended)
        return;
    // An interrupted conversion or running check is left to report its own end through its
    // callback or jobEnded; only with nothing under way does the command end itself with 130.
    if (preparation && !preparation->finished()) {
        preparation->interrupt();
        return;
    }
    if (check && check->running()) {
        check->interrupt();
        return;
    }
    printLine("Interrupted");
    finish(130);
}

void CheckCommand::jobText(const JobText& text)
{
    if (ended || !text.visible)
        return;
    // The file's checksum was printed before the unit was asked.
    if (text.role == TextRole::Detail)
        return;
    // Each role keeps the last text shown, so a text repeated on every tick prints once; an empty
    // text resets the memory without printing.
    std::string& shown = shownTexts[text.role];
    if (text.text == shown)
        return;
    shown = text.text;
    if (!shown.empty())
        printLine(shown);
}

void CheckCommand::jobNotice(const std::string& text)
{
    if (!ended)
        errors << text << std::endl;
}

void CheckCommand::jobEnded(const JobResult& result)
{
    if (ended)
        return;
    // Status 2 goes to the error stream with its message; any other end except Done prints its
    // message, unless it is the line just printed.
    const int status = jobExitStatus(result.kind);
    if (status == 2)
        errors << "error: " << result.message << std::endl;
    else if (result.kind != JobEnd::Done && result.message != lastPrinted)
        printLine(result.message);
    finish(status);
}

void CheckCommand::printLine(const std::string& text)
{
    out << text << std::endl;
    // Remembered so that jobEnded does not print the same verdict twice.
    lastPrinted = text;
}

void CheckCommand::finish(int status)
{
    // done is called at most once, even when an interrupt and a job end both arrive.
    if (ended)
        return;
    ended = true;
    if (done)
        done(status);
}
