#include "jobs/screen/ScreenPresenter.h"

#include "jobs/ViewModel.h"
#include "serial/PortMap.h"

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
    case K::WindowOpened:
        view.Window.setCaption(view.Window.caption() + " - RANA or RANX");
        for (Control* label : {&view.Label2, &view.Label4, &view.Label8, &view.Label14, &view.Label15})
            label->setCaption("");
        for (Control* label : {&view.Label2, &view.Label3, &view.Label11, &view.Label12, &view.Label13, &view.Label14,
                               &view.Label17, &view.Label20})
            label->setColour(Colour::Blue);
        view.Label7.setColour(Colour::Red);
        view.Label22.setColour(Colour::Red);
        view.Label6.setFontSize(13);
        view.Label7.setFontSize(12);
        view.Label13.setFontSize(11);
        view.Label22.setFontSize(11);
        view.MainBox.hide();
        view.RunBox.hide();
        return;
    case K::PortsLoaded:
        if (serial::isDevicePathText(scene.port))
            view.CommPortBox.setText(scene.port);
        else
            view.CommPortBox.selectItem(scene.port);
        view.BaudRateBox.selectItem(scene.baud);
        return;
    case K::UploadOpening:
        // A red line of a lost port is blue again.
        view.Label2.setColour(Colour::Blue);
        view.MainBox.setCaption("Main Software Upload");
        view.MainBox.show();
        view.OpeningBox.hide();
        view.RunBox.hide();
        return;
    case K::FactoryOpening:
        view.Label2.setColour(Colour::Blue);
        view.FactoryBox.show();
        view.OpeningBox.hide();
        return;
    case K::PortLost:
        if (scene.onUploadScreen)
            view.Label2.setColour(Colour::Red);
        view.BtnBackToStart.show();
        return;
    case K::BackToStart:
        for (Control* c :
             {&view.BtnChooseFile, &view.BtnRepeatUpload, &view.BtnBackToStart, &view.FactoryBox, &view.MainBox})
            c->hide();
        view.OpeningBox.show();
        return;
    case K::FileWanted: view.BtnChooseFile.show(); return;
    case K::FileChosen: view.BtnChooseFile.hide(); return;
    case K::FilePreparing:
        view.LblFileWarning.setCaption("");
        view.Gauge.hide();
        return;
    case K::FileConverting:
        view.RunBox.hide();
        view.Label12.setColour(Colour::Blue);
        return;
    case K::FileWarning:
        view.LblFileWarning.setCaption(scene.text);
        view.LblFileWarning.setColour(Colour::Red);
        return;
    case K::RecordsReading: view.Gauge.hide(); return;
    case K::FileReady:
        view.BtnRepeatUpload.hide();
        // Going back is offered again once this run has ended.
        view.BtnBackToStart.hide();
        view.RunBox.show();
        view.BtnStartRun.show();
        return;
    case K::FileConverted: view.Label12.setColour(Colour::Black); return;
    case K::ConversionShown: view.RunBox.show(); return;
    case K::FileFailed:
        view.Label12.setColour(Colour::Red);
        view.BtnChooseFile.show();
        return;
    case K::FileRefused: view.BtnChooseFile.show(); return;
    case K::CaptureOn:
        view.BtnCaptureFile.setCaption("&Disable Capture File");
        view.Label11.setCaption("Enabled");
        view.Label11.show();
        return;
    case K::CaptureOff:
        view.BtnCaptureFile.setCaption("&Enable Capture File");
        view.Label11.setCaption("Disabled");
        return;
    case K::TransferPace: view.ChkFastTransfer.setChecked(scene.fast); return;
    case K::TransferLocked: view.ChkFastTransfer.setEnabled(false); return;
    case K::TransferOpen: view.ChkFastTransfer.setEnabled(true); return;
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
