#include "jobs/station/JobRunner.h"

JobRunner::JobRunner(JobControls& form, Settings settings, View* view, std::function<void(int)> done, Asker askToProceed)
    : JobRelay(view, settings.seconds, std::move(done)), form(form), config(std::move(settings)),
      askToProceed(std::move(askToProceed)), subscription(form.subscribe(*this))
{
}

JobRunner::~JobRunner() = default;

void JobRunner::start()
{
    startClock();
    if (config.capture && !form.CaptureEnabled()) {
        form.startCapture();
        if (!form.CaptureEnabled())
            return finish(2);
    }
    // Without a window nothing needs the ticks between preparation steps.
    form.setPrepareAtOnce(true);
    form.setFastTransfer(config.fast);
    form.setForceConversion(config.force);
    form.setWaitForUnit(config.waitForUnit);
    form.setSkipCurrent(config.skipCurrent);
    form.setRecordTags(config.tags);
    if (config.givenFile)
        form.setGivenFile(*config.givenFile);
    // Without a port or rate the job takes those saved from the last one.
    const std::string port = config.port.empty() ? form.port().SavedPortText : config.port;
    const std::string baud = config.baud.empty() ? form.port().SavedBaudText : config.baud;
    switch (config.kind) {
    case Kind::Convert: form.StartConversion(config.file); break;
    case Kind::Upload: form.startUpload(port, baud); break;
    case Kind::Factory:
        form.setConversionImageSelected(config.conversionImage);
        form.startFactory(port, baud);
        break;
    case Kind::Check:
        // A check runs on a UnitCheck of its own, never on the job object.
        finish(2);
        break;
    }
}

void JobRunner::jobWaiting(JobPrompt prompt)
{
    if (finished())
        return;
    JobRelay::jobWaiting(prompt);
    switch (prompt) {
    case JobPrompt::ChooseFile:
        if (config.kind == Kind::Upload && !config.file.empty())
            form.uploadFile(config.file);
        return;
    case JobPrompt::StartUpload:
        if (jobKindRow(config.kind).endsPrepared)
            return finish(0);
        if (config.kind == Kind::Upload)
            form.beginUpload();
        return;
    case JobPrompt::Proceed:
        if (!askToProceed) {
            form.proceed();
            return;
        }
        askToProceed([this] {
            if (!finished())
                form.proceed();
        });
        return;
    }
}

void JobRunner::interrupt()
{
    if (finished())
        return;
    form.InterruptJob();
    // A job that had not started yet has nothing to end.
    finish(130);
}
