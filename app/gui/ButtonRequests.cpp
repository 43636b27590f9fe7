/*
 * Maps a button's object name to one call on the job object, passing the port and baud boxes'
 * texts where a start needs them. An unknown name calls nothing and returns false.
 */
#include "app/gui/ButtonRequests.h"

#include "jobs/JobControls.h"

bool pressButton(JobControls& core, std::string_view button)
{
    ViewModel& v = core.View;
    // Upload and factory start differ only in the method called; both take the two box texts as
    // they are shown.
    if (button == "Btn2Upload")
        core.startUpload(v.CommPortBox.text(), v.BaudRateBox.text());
    else if (button == "BtnBoot")
        core.startFactory(v.CommPortBox.text(), v.BaudRateBox.text());
    else if (button == "BtnGoOn")
        core.proceed();
    else if (button == "BtnStartRun") {
        // The box may have changed while a step ran: Start takes what it shows.
        core.setFastTransfer(v.ChkFastTransfer.checked());
        core.beginUpload();
    } else if (button == "BtnChooseFile")
        core.chooseFile();
    else if (button == "BtnRepeatUpload")
        core.repeatUpload();
    else if (button == "BtnBackToStart")
        core.backToStart();
    else if (button == "BtnHelp")
        core.showHelp();
    else if (button == "BtnClose")
        core.closeWindow();
    else if (button == "BtnCaptureFile")
        core.toggleCapture();
    else
        return false;
    return true;
}
