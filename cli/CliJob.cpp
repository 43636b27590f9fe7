#include "cli/CliJob.h"

#include <cstdio>

namespace {

bool isProgressText(const std::string& text)
{
    return text.rfind("Sending block ", 0) == 0 || text.rfind("Sending line ", 0) == 0;
}

// "Sending block N of M..." -> N and M.
bool blockCounts(const std::string& text, int& n, int& m)
{
    return std::sscanf(text.c_str(), "Sending block %d of %d", &n, &m) == 2;
}

} // namespace

CliJob::CliJob(TForm1& form, Settings settings, std::ostream& out, std::function<void(int)> done,
               std::function<void(std::function<void()>)> askToProceed)
    : form(form), settings(std::move(settings)), out(out), done(std::move(done)),
      askToProceed(std::move(askToProceed))
{
    observerId = form.View.addObserver([this](const Control& c) { controlChanged(c); });
    form.onStepExecuted = [this](int step) { stepDone(step); };
}

CliJob::~CliJob()
{
    form.View.removeObserver(observerId);
    form.onStepExecuted = nullptr;
}

void CliJob::start()
{
    if (!settings.port.empty())
        form.View.CommPortBox.setText(settings.port);
    if (!settings.baud.empty())
        form.View.BaudRateBox.setText(settings.baud);
    if (settings.capture && !form.CaptureEnabled()) {
        form.BtnCaptureFileClick();
        if (!form.CaptureEnabled())
            return finish(2);
    }
    switch (settings.kind) {
    case Kind::Convert:
        // The estimate is for the rate an upload would use.
        form.JobBaudRate = 38400;
        form.Serial1.setBaudrate(form.JobBaudRate);
        form.IsMainUpload = true;
        form.InputFileName = settings.file;
        form.PrepareInputFile();
        if (form.SeqState == 0)
            finish(2);
        break;
    case Kind::Upload:
        form.Btn2UploadClick();
        if (form.SeqState != 5)
            finish(2);
        break;
    case Kind::Factory:
        form.ConversionImageSelected = settings.conversionImage;
        form.BtnBootClick();
        if (form.SeqState != 5)
            finish(2);
        break;
    }
}

void CliJob::stepDone(int step)
{
    if (ended)
        return;
    int now = form.SeqState;
    switch (step) {
    case 10:
        if (!form.View.BtnChooseFile.visible())
            return finish(2);
        if (settings.kind == Kind::Upload) {
            form.BtnChooseFileClick();
            if (form.SeqState == 0)
                finish(2);
        }
        return;
    case 9:
    case 102: return finish(2);
    case 104:
    case 112:
    case 123:
    case 124:
        if (now == 0)
            finish(2);
        return;
    case 42:
        if (settings.kind == Kind::Convert) {
            out << "Records: " << form.BlockTotal << "\n";
            return finish(0);
        }
        if (settings.kind == Kind::Upload)
            form.BtnStartRunClick();
        return;
    case 541:
        askToProceed([this] {
            if (!ended)
                form.BtnGoOnClick();
        });
        return;
    case 82: return finish(form.View.Label15.caption().find("Checksums different") == std::string::npos ? 0 : 1);
    case 599: return finish(0);
    default:
        if (now == 0)
            finish(settings.kind == Kind::Factory && step == 0 ? 0 : 1);
        return;
    }
}

void CliJob::finish(int status)
{
    if (ended)
        return;
    ended = true;
    endProgressLine();
    out.flush();
    if (done)
        done(status);
}

void CliJob::interrupt()
{
    if (ended)
        return;
    endProgressLine();
    out << "Interrupted\n";
    if (form.CaptureEnabled())
        form.CloseCapture();
    form.SeqState = 0;
    form.Serial1.setActive(false);
    finish(130);
}

void CliJob::controlChanged(const Control& control)
{
    if (ended)
        return;
    const ViewModel& v = form.View;
    if (&control == &v.FUpHist) {
        const auto& lines = v.FUpHist.lines();
        if (lines.size() < historyShown)
            historyShown = 0; // the history starts afresh
        if (lines.size() == historyShown && !lines.empty()) {
            if (isProgressText(lines.back()))
                showProgress(lines.back());
            return;
        }
        for (std::size_t i = historyShown; i < lines.size(); ++i) {
            if (isProgressText(lines[i]))
                showProgress(lines[i]);
            else
                printLine(lines[i]);
        }
        historyShown = lines.size();
        return;
    }
    bool watched = false;
    if (settings.kind == Kind::Convert)
        watched = &control == &v.Label12 || &control == &v.Label8;
    else if (settings.kind == Kind::Factory)
        watched = &control == &v.Label1 || &control == &v.Label16 || &control == &v.Label19;
    else
        watched = &control == &v.Label12 || &control == &v.Label8 || &control == &v.Label15 ||
                  &control == &v.Label4 || &control == &v.Label2 || &control == &v.Label10;
    if (!watched)
        return;
    // Only a new caption is news; colour and size changes are not.
    std::string& shown = captions[&control];
    if (control.caption() == shown)
        return;
    shown = control.caption();
    if (shown.empty())
        return;
    if (isProgressText(control.caption()))
        showProgress(control.caption());
    else if (control.visible() || &control == &v.Label10)
        printLine(control.caption());
}

void CliJob::printLine(const std::string& text)
{
    if (text == lastPrinted || text.empty())
        return;
    endProgressLine();
    out << text << "\n";
    out.flush();
    lastPrinted = text;
}

void CliJob::showProgress(const std::string& text)
{
    int n = 0, m = 0;
    if (!blockCounts(text, n, m) || m <= 0) {
        // Bootstrap lines: a counter on a terminal, every 50th line otherwise.
        int line = 0;
        std::sscanf(text.c_str(), "Sending line %d", &line);
        if (settings.terminal) {
            out << "\r" << text << "\x1b[K";
            out.flush();
            progressOnScreen = true;
        } else if (line % 50 == 0) {
            printLine(text);
        }
        return;
    }
    double now = settings.seconds ? settings.seconds() : 0;
    if (n <= 1 || progressStart < 0)
        progressStart = now;
    int percent = static_cast<int>(static_cast<long long>(n) * 100 / m);
    if (!settings.terminal) {
        if (percent / 5 != lastProgressPercent / 5 || n == m) {
            lastProgressPercent = percent;
            printLine(text + " " + std::to_string(percent) + "%");
        }
        return;
    }
    constexpr int width = 30;
    int filled = percent * width / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '-');
    out << "\r[" << bar << "] " << n << "/" << m << " " << percent << "%";
    if (progressStart >= 0 && n > 1) {
        double elapsed = now - progressStart;
        long long left = static_cast<long long>(elapsed / (n - 1) * (m - n));
        char text2[32];
        std::snprintf(text2, sizeof text2, "  %02lld:%02lld left", left / 60, left % 60);
        out << text2;
    }
    out << "\x1b[K";
    out.flush();
    progressOnScreen = true;
}

void CliJob::endProgressLine()
{
    if (!progressOnScreen)
        return;
    out << "\n";
    progressOnScreen = false;
}
