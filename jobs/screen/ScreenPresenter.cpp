#include "jobs/screen/ScreenPresenter.h"

#include "jobs/ViewModel.h"

#include <stdexcept>

Control& ScreenPresenter::lineOf(TextScreen screen, TextRole role)
{
    if (screen == TextScreen::Upload) {
        switch (role) {
        case TextRole::Status: return view.Label12;
        case TextRole::Detail: return view.Label8;
        case TextRole::Result: return view.Label15;
        case TextRole::Prompt: return view.Label4;
        case TextRole::Progress: return view.Label2;
        case TextRole::Advice: return view.Label10;
        default: break;
        }
    } else {
        switch (role) {
        case TextRole::Prompt: return view.Label1;
        case TextRole::Advice: return view.Label16;
        case TextRole::Estimate: return view.Label19;
        case TextRole::History: return view.FUpHist;
        default: break;
        }
    }
    throw std::logic_error("no such line of text on this screen");
}

void ScreenPresenter::jobText(const JobText& text)
{
    switch (text.change) {
    case JobText::Change::Set: {
        Control& line = lineOf(text.screen, text.role);
        line.setCaption(text.text);
        line.setVisible(text.visible);
        return;
    }
    case JobText::Change::HistoryAdded: view.FUpHist.appendLine(text.text); return;
    case JobText::Change::HistoryLastReplaced: view.FUpHist.replaceLastLine(text.text); return;
    case JobText::Change::HistoryRestarted: view.FUpHist.setText(text.text); return;
    }
}

void ScreenPresenter::jobScene(const JobScene& scene)
{
    using K = JobScene::Kind;
    switch (scene.kind) {
    case K::UploadReady:
        view.Label15.setFontSize(12);
        view.Label15.setColour(Colour::Red);
        view.BtnStartRun.show();
        view.Label4.setColour(Colour::Blue);
        view.Label4.setFontSize(12);
        view.Label8.setColour(Colour::Blue);
        return;
    case K::UploadStarting:
        view.Label10.setFontSize(14);
        view.Label10.setColour(Colour::Red);
        view.BtnStartRun.hide();
        view.BtnBackToStart.hide();
        view.Label8.setColour(Colour::Black);
        view.Label15.setColour(Colour::Black);
        view.Label2.setFontSize(13);
        return;
    case K::RecordsStarting:
        view.Gauge.setMaxValue(scene.total);
        view.Gauge.show();
        return;
    case K::UploadWritten: view.Gauge.hide(); return;
    case K::UploadFinished:
        view.BtnBackToStart.show();
        view.BtnRepeatUpload.show();
        view.Label10.setFontSize(12);
        view.Label10.setColour(Colour::Blue);
        view.Label4.setColour(Colour::Black);
        return;
    case K::UploadHalted:
        view.Label10.setFontSize(12);
        view.Label10.setColour(Colour::Blue);
        view.BtnRepeatUpload.show();
        view.BtnBackToStart.show();
        return;
    case K::UploadStopped:
        view.BtnBackToStart.show();
        if (scene.offerRepeat)
            view.BtnRepeatUpload.show();
        return;
    case K::FactoryWaiting:
        view.BtnCaptureFile.show();
        view.BtnGoOn.show();
        view.Label1.setFontSize(11);
        view.Label1.setColour(Colour::Red);
        view.LblConvJP3.setVisible(scene.conversionImage);
        view.LblConvJP3.setColour(Colour::Red);
        view.LblConvJP3.setFontSize(11);
        view.Label16.setColour(Colour::Blue);
        view.Label16.setFontSize(11);
        view.Label19.setColour(Colour::Blue);
        return;
    case K::FactoryStarting:
        view.LblConvJP3.hide();
        view.Label16.setFontSize(12);
        view.Label16.setColour(Colour::Red);
        view.BtnGoOn.hide();
        return;
    case K::FactoryFinished:
        view.Label16.setColour(Colour::Blue);
        view.Label16.setFontSize(10);
        view.BtnBackToStart.show();
        return;
    }
}

void ScreenPresenter::jobVerdict(JobVerdict verdict)
{
    view.Label8.setColour(Colour::Black);
    const bool good = verdict == JobVerdict::Match || verdict == JobVerdict::Current;
    view.Label15.setColour(good ? Colour::Green : Colour::Red);
}

void ScreenPresenter::jobProgress(const JobProgress& progress)
{
    if (progress.phase == JobProgress::Phase::Records)
        view.Gauge.setProgress(progress.sent);
}
