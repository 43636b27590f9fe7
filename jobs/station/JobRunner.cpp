#include "jobs/station/JobRunner.h"

JobRunner::JobRunner(JobControls& form, Settings settings, View* view, std::function<void(int)> done, Asker askToProceed)
    : form(form), config(std::move(settings)), view(view), done(std::move(done)),
      askToProceed(std::move(askToProceed)), subscription(form.subscribe(*this))
{
}

JobRunner::~JobRunner() = default;

int JobRunner::exitStatus(JobEnd end)
{
    switch (end) {
    case JobEnd::Verified:
    case JobEnd::Done: return 0;
    case JobEnd::UnitFailure:
    case JobEnd::TimedOut:
    case JobEnd::PortLost:
    case JobEnd::ProgramError: return 1;
    case JobEnd::PortError:
    case JobEnd::FileError: return 2;
    case JobEnd::Interrupted: return 130;
    }
    return 1;
}

void JobRunner::start()
{
    startSeconds = config.seconds ? config.seconds() : 0;
    if (!config.port.empty())
        form.View.CommPortBox.setText(config.port);
    if (!config.baud.empty())
        form.View.BaudRateBox.setText(config.baud);
    if (config.capture && !form.CaptureEnabled()) {
        form.BtnCaptureFileClick();
        if (!form.CaptureEnabled())
            return finish(2);
    }
    // Without a window nothing needs the ticks between preparation steps.
    form.setPrepareAtOnce(true);
    form.setFastTransfer(config.fast);
    form.setForceConversion(config.force);
    form.setWaitForUnit(config.waitForUnit);
    switch (config.kind) {
    case Kind::Convert: form.StartConversion(config.file); break;
    case Kind::Upload: form.Btn2UploadClick(); break;
    case Kind::Factory:
        form.setConversionImageSelected(config.conversionImage);
        form.BtnBootClick();
        break;
    }
}

void JobRunner::jobWaiting(JobPrompt prompt)
{
    if (ended)
        return;
    if (view)
        view->jobWaiting(prompt);
    switch (prompt) {
    case JobPrompt::ChooseFile:
        if (config.kind == Kind::Upload)
            form.BtnChooseFileClick();
        return;
    case JobPrompt::StartUpload:
        if (config.kind == Kind::Convert)
            return finish(0);
        if (config.kind == Kind::Upload)
            form.BtnStartRunClick();
        return;
    case JobPrompt::Proceed:
        if (!askToProceed) {
            form.BtnGoOnClick();
            return;
        }
        askToProceed([this] {
            if (!ended)
                form.BtnGoOnClick();
        });
        return;
    }
}

void JobRunner::jobProgress(const JobProgress& progress)
{
    if (!ended && view)
        view->jobProgress(progress);
}

void JobRunner::jobNotice(const std::string& text)
{
    if (!ended && view)
        view->jobNotice(text);
}

void JobRunner::jobText(const JobText& text)
{
    if (!ended && view)
        view->jobText(text);
}

void JobRunner::jobUnitAnswered()
{
    if (!ended && view)
        view->jobUnitAnswered();
}

void JobRunner::jobEnded(const JobResult& result)
{
    if (ended)
        return;
    ending.end = result.kind;
    ending.message = result.message;
    ending.toldByJob = true;
    if (view)
        view->jobEnded(result);
    finish(exitStatus(result.kind));
}

void JobRunner::finish(int status)
{
    if (ended)
        return;
    ended = true;
    ending.status = status;
    if (!ending.toldByJob)
        ending.end = status == 130 ? JobEnd::Interrupted : status == 2 ? JobEnd::FileError : JobEnd::Done;
    ending.seconds = (config.seconds ? config.seconds() : 0) - startSeconds;
    if (view)
        view->jobFinished(ending);
    if (done)
        done(status);
}

void JobRunner::interrupt()
{
    if (ended)
        return;
    form.InterruptJob();
    // A job that had not started yet has nothing to end.
    finish(130);
}
