#include "cli/JobPrinter.h"

#include "jobs/JobLog.h"

#include <algorithm>

JobPrinter::JobPrinter(const JobControls* form, Settings settings, CliOutput& out)
    : form(form), settings(std::move(settings)), out(out)
{
}

void JobPrinter::jobWaiting(JobPrompt prompt)
{
    if (prompt == JobPrompt::StartUpload && settings.kind == JobRunner::Kind::Convert && form) {
        endProgressLine();
        out.line("Records: " + std::to_string(form->upload().BlockTotal));
    }
}

void JobPrinter::jobProgress(const JobProgress& progress)
{
    // The screen is about to show this line; the progress display stands
    // for it.
    progressText = progress.text;
    if (progress.phase == JobProgress::Phase::Records)
        showRecords(progress.sent, progress.total, progress.secondsAfter);
    else
        showBootstrapLine(progress.sent, progress.text);
}

void JobPrinter::jobNotice(const std::string& text)
{
    printLine(text);
}

void JobPrinter::jobStrayBytes(const std::string& said)
{
    // Once a job: noise goes on for as long as it likes.
    if (strayBytesTold)
        return;
    strayBytesTold = true;
    printLine(said);
}

void JobPrinter::jobEnded(const JobResult& result)
{
    // The reason is told once: errors went to stderr already, and a text the
    // screen showed has been printed.
    if (!result.shownAsError && !result.message.empty() && !printedLines.count(OneLine(result.message)))
        printLine(result.message);
}

void JobPrinter::jobFinished(const JobRunner::Outcome& outcome)
{
    if (outcome.status == 130 && !outcome.toldByJob)
        printLine("Interrupted");
    endProgressLine();
}

void JobPrinter::jobText(const JobText& text)
{
    if (text.role == TextRole::History) {
        showHistory(text);
        return;
    }
    bool watched = false;
    if (settings.kind == JobRunner::Kind::Convert)
        watched = text.screen == TextScreen::Upload && (text.role == TextRole::Status || text.role == TextRole::Detail);
    else if (settings.kind == JobRunner::Kind::Factory)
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

void JobPrinter::showHistory(const JobText& text)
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

void JobPrinter::printLine(const std::string& text)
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

void JobPrinter::showBootstrapLine(int line, const std::string& text)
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

void JobPrinter::showRecords(int n, int m, double secondsAfter)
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

void JobPrinter::drawProgress(const std::string& text)
{
    std::string line = text.substr(0, static_cast<std::size_t>(std::max(1, settings.columns - 1)));
    if (progressOnScreen && line == progressDrawn)
        return;
    out.progress(line);
    progressDrawn = line;
    progressOnScreen = true;
}

void JobPrinter::endProgressLine()
{
    if (!progressOnScreen)
        return;
    out.endProgress();
    progressOnScreen = false;
    progressDrawn.clear();
}
