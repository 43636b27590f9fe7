/*
 * Builds a job's output, printer and runner in declaration order, so the printer writes to the
 * output and the runner reports through the printer.
 */
#include "cli/CliJob.h"

CliJob::CliJob(JobControls& form, const Settings& settings, std::ostream& out, std::function<void(int)> done,
               JobRunner::Asker askToProceed)
    : output(out), printer(&form, printerSettings(settings), output),
      runner(form, settings, &printer, std::move(done), std::move(askToProceed))
{
}

JobPrinter::Settings CliJob::printerSettings(const Settings& settings)
{
    return {settings.kind, settings.terminal, settings.columns, settings.seconds};
}
