#include "cli/CliJob.h"

#include "jobs/JobLog.h"

#include <algorithm>
#include <cstdio>

CliJob::CliJob(TForm1& form, Settings settings, std::ostream& out, std::function<void(int)> done,
               std::function<void(std::function<void()>)> askToProceed)
    : form(form), settings(std::move(settings)), ownOutput(std::make_unique<StreamOutput>(out)), out(*ownOutput),
      done(std::move(done)), askToProceed(std::move(askToProceed))
{
    watchForm();
}

CliJob::CliJob(TForm1& form, Settings settings, CliOutput& output, std::function<void(int)> done,
               std::function<void(std::function<void()>)> askToProceed)
    : form(form), settings(std::move(settings)), out(output), done(std::move(done)),
      askToProceed(std::move(askToProceed))
{
    watchForm();
}

void CliJob::watchForm()
{
    subscription = form.subscribe(*this);
}

CliJob::~CliJob() = default;

int CliJob::exitStatus(JobEnd end)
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

void CliJob::start()
{
    startSeconds = settings.seconds ? settings.seconds() : 0;
    if (!settings.port.empty())
        form.View.CommPortBox.setText(settings.port);
    if (!settings.baud.empty())
        form.View.BaudRateBox.setText(settings.baud);
    if (settings.capture && !form.CaptureEnabled()) {
        form.BtnCaptureFileClick();
        if (!form.CaptureEnabled())
            return finish(2);
    }
    // Without a window nothing needs the ticks between preparation steps.
    form.setPrepareAtOnce(true);
    form.setFastTransfer(settings.fast);
    form.setForceConversion(settings.force);
    switch (settings.kind) {
    case Kind::Convert: form.StartConversion(settings.file); break;
    case Kind::Upload: form.Btn2UploadClick(); break;
    case Kind::Factory:
        form.setConversionImageSelected(settings.conversionImage);
        form.BtnBootClick();
        break;
    }
}

void CliJob::jobWaiting(JobPrompt prompt)
{
    if (ended)
        return;
    switch (prompt) {
    case JobPrompt::ChooseFile:
        if (settings.kind == Kind::Upload)
            form.BtnChooseFileClick();
        return;
    case JobPrompt::StartUpload:
        if (settings.kind == Kind::Convert) {
            endProgressLine();
            out.line("Records: " + std::to_string(form.upload().BlockTotal));
            return finish(0);
        }
        if (settings.kind == Kind::Upload)
            form.BtnStartRunClick();
        return;
    case JobPrompt::Proceed:
        askToProceed([this] {
            if (!ended)
                form.BtnGoOnClick();
        });
        return;
    }
}

void CliJob::jobProgress(const JobProgress& progress)
{
    if (ended)
        return;
    // The screen is about to show this line; the progress display stands
    // for it.
    progressText = progress.text;
    if (progress.phase == JobProgress::Phase::Records)
        showRecords(progress.sent, progress.total, progress.secondsAfter);
    else
        showBootstrapLine(progress.sent, progress.text);
}

void CliJob::jobNotice(const std::string& text)
{
    if (!ended)
        printLine(text);
}

void CliJob::jobEnded(const JobResult& result)
{
    if (ended)
        return;
    // The reason is told once: errors went to stderr already, and a text the
    // screen showed has been printed.
    if (!result.shownAsError && !result.message.empty() && !printedLines.count(OneLine(result.message)))
        printLine(result.message);
    ending.end = result.kind;
    endKnown = true;
    finish(exitStatus(result.kind));
}

void CliJob::finish(int status)
{
    if (ended)
        return;
    ended = true;
    endProgressLine();
    ending.status = status;
    // Ends the job itself did not tell: a capture file that would not open,
    // an interruption before the start, a finished conversion.
    if (!endKnown)
        ending.end = status == 130 ? JobEnd::Interrupted : status == 2 ? JobEnd::FileError : JobEnd::Done;
    ending.seconds = (settings.seconds ? settings.seconds() : 0) - startSeconds;
    if (done)
        done(status);
}

void CliJob::interrupt()
{
    if (ended)
        return;
    form.InterruptJob();
    // A job that had not started yet has nothing to end.
    if (!ended) {
        printLine("Interrupted");
        finish(130);
    }
}

void CliJob::jobText(const JobText& text)
{
    if (ended)
        return;
    if (text.role == TextRole::History) {
        showHistory(text);
        return;
    }
    bool watched = false;
    if (settings.kind == Kind::Convert)
        watched = text.screen == TextScreen::Upload && (text.role == TextRole::Status || text.role == TextRole::Detail);
    else if (settings.kind == Kind::Factory)
        watched = text.screen == TextScreen::Factory;
    else
        watched = text.screen == TextScreen::Upload;
    if (!watched || !text.visible)
        return;
    // Only a new text on a line that is seen is news.
    std::string& shown = shownTexts[{text.screen, text.role}];
    if (text.text == shown)
        return;
    shown = text.text;
    if (!shown.empty() && shown != progressText)
        printLine(shown);
}

void CliJob::showHistory(const JobText& text)
{
    switch (text.change) {
    case JobText::Change::HistoryRestarted: {
        std::size_t start = 0;
        while (true) {
            const auto end = text.text.find('\n', start);
            const std::string line = text.text.substr(start, end == std::string::npos ? end : end - start);
            if (line != progressText)
                printLine(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return;
    }
    case JobText::Change::HistoryAdded:
        if (text.text != progressText)
            printLine(text.text);
        return;
    case JobText::Change::HistoryLastReplaced:
    case JobText::Change::Set:
        // A rewritten last line is the progress, which has its own display.
        return;
    }
}

void CliJob::printLine(const std::string& text)
{
    // Unit replies may carry carriage returns, line feeds and other control
    // bytes: one line of printable text per message.
    const std::string line = OneLine(text);
    if (line == lastPrinted || line.empty())
        return;
    endProgressLine();
    if (!pendingLine.empty()) {
        // The last bootstrap line counted comes before what follows it.
        std::string pending = std::move(pendingLine);
        pendingLine.clear();
        if (pending != lastPrinted)
            out.line(pending);
    }
    out.line(line);
    lastPrinted = line;
    printedLines.insert(line);
}

void CliJob::showBootstrapLine(int line, const std::string& text)
{
    if (settings.terminal) {
        drawProgress(text);
    } else if (line % 50 == 0) {
        pendingLine.clear();
        printLine(text);
    } else {
        pendingLine = text;
    }
}

void CliJob::showRecords(int n, int m, double secondsAfter)
{
    if (m <= 0)
        return;
    int percent = static_cast<int>(static_cast<long long>(n) * 100 / m);
    if (!settings.terminal) {
        if (percent / 5 != lastProgressPercent / 5 || n == m) {
            lastProgressPercent = percent;
            printLine(progressText + " " + std::to_string(percent) + "%");
        }
        return;
    }
    std::string counts = " " + std::to_string(n) + "/" + std::to_string(m) + " " + std::to_string(percent) + "%";
    if (const std::string left = timeLeft.update(n, m, settings.seconds ? settings.seconds() : 0, secondsAfter);
        !left.empty())
        counts += "  " + left;
    // The line stays one column short of the width, so the terminal never
    // wraps it; the bar gives way first.
    const int room = settings.columns - 1 - static_cast<int>(counts.size()) - 2;
    std::string line;
    if (room >= 10) {
        const int width = std::min(30, room);
        const int filled = percent * width / 100;
        line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(width - filled), '-') + "]";
    }
    line += counts;
    drawProgress(line);
}

void CliJob::drawProgress(const std::string& text)
{
    std::string line = text.substr(0, static_cast<std::size_t>(std::max(1, settings.columns - 1)));
    if (progressOnScreen && line == progressDrawn)
        return;
    out.progress(line);
    progressDrawn = line;
    progressOnScreen = true;
}

void CliJob::endProgressLine()
{
    if (!progressOnScreen)
        return;
    out.endProgress();
    progressOnScreen = false;
    progressDrawn.clear();
}
