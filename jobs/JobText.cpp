// The job's text: each line goes to its place on the screen and, as an
// event with its role, to every observer.

#include "jobs/TForm1.h"

#include <stdexcept>

// Only the pairs listed here have a line; any other role for that screen, such as Estimate on the
// upload screen or Status on the factory screen, reaches the logic_error.
Control& TForm1::textLine(TextScreen screen, TextRole role)
{
    if (screen == TextScreen::Upload) {
        switch (role) {
        case TextRole::Status: return View.Label12;
        case TextRole::Detail: return View.Label8;
        case TextRole::Result: return View.Label15;
        case TextRole::Prompt: return View.Label4;
        case TextRole::Progress: return View.Label2;
        case TextRole::Advice: return View.Label10;
        default: break;
        }
    } else {
        switch (role) {
        case TextRole::Prompt: return View.Label1;
        case TextRole::Advice: return View.Label16;
        case TextRole::Estimate: return View.Label19;
        case TextRole::History: return View.FUpHist;
        default: break;
        }
    }
    throw std::logic_error("no such line of text on this screen");
}

void TForm1::showText(TextScreen screen, TextRole role, const std::string& text)
{
    Control& line = textLine(screen, role);
    const std::string before = line.caption();
    line.setCaption(text);
    // Told as the screen holds it (cut to length), and only when it changed.
    if (line.caption() != before)
        tellText(JobText{screen, role, JobText::Change::Set, line.caption(), line.visible()});
}

void TForm1::setTextShown(TextScreen screen, TextRole role, bool visible)
{
    Control& line = textLine(screen, role);
    // Showing or hiding a line that is already in that state tells nothing; otherwise the event
    // carries the current caption with the new visibility.
    if (line.visible() == visible)
        return;
    line.setVisible(visible);
    tellText(JobText{screen, role, JobText::Change::Set, line.caption(), visible});
}

void TForm1::addHistory(const std::string& line)
{
    // History changes are always told, even when the text repeats, and carry the given line rather
    // than the control's caption; the change kind tells an observer whether to append, replace the
    // last line or start over.
    View.FUpHist.appendLine(line);
    tellText(JobText{TextScreen::Factory, TextRole::History, JobText::Change::HistoryAdded, line, true});
}

void TForm1::replaceHistoryLine(const std::string& line)
{
    View.FUpHist.replaceLastLine(line);
    tellText(JobText{TextScreen::Factory, TextRole::History, JobText::Change::HistoryLastReplaced, line, true});
}

void TForm1::restartHistory(const std::string& text)
{
    View.FUpHist.setText(text);
    tellText(JobText{TextScreen::Factory, TextRole::History, JobText::Change::HistoryRestarted, text, true});
}

void TForm1::tellText(const JobText& text)
{
    // Every subscribed observer hears the same JobText, in the order they subscribed.
    observers.tell([&](JobObserver& o) { o.jobText(text); });
}
