// Whether the window's uploads use fast transfer, kept in a settings file of
// its own so that commsUP.txt keeps its format.

#include "jobs/TForm1.h"
#include "jobs/upload/UploadReport.h"

namespace {

const char* const SettingsName = "transfer.txt";
const std::string FastLine = "fast-transfer=on";

} // namespace

void TForm1::LoadTransferSetting()
{
    // No file, or none that can be read: one record per tick.
    const bool fast = readSettingsFile(SettingsName).rfind(FastLine, 0) == 0;
    View.ChkFastTransfer.setChecked(fast);
    jobState.FastTransfer = fast;
}

void TForm1::ChkFastTransferClick()
{
    // A running upload keeps its pace; the next one starts with the new one.
    if (jobState.SeqState == 0) {
        jobState.FastTransfer = View.ChkFastTransfer.checked();
        // A file already chosen gets the estimate of the new pace.
        if (View.BtnStartRun.showing())
            showUploadSize();
    }
    writeSettingsFile(SettingsName, (View.ChkFastTransfer.checked() ? FastLine : "fast-transfer=off") + "\n");
}

void TForm1::lockTransferSetting()
{
    View.ChkFastTransfer.setEnabled(!talkingToUnit());
}
