// Whether the window's uploads use fast transfer, kept in a settings file of
// its own so that commsUP.txt keeps its format.

#include "jobs/JobControls.h"

namespace {

const char* const SettingsName = "transfer.txt";
const std::string FastLine = "fast-transfer=on";

} // namespace

void JobControls::LoadTransferSetting()
{
    // No file, or none that can be read: one record per tick.
    const bool fast = settingsFolder.read(SettingsName).rfind(FastLine, 0) == 0;
    settings.fastTransfer = fast;
    showPace(fast);
}

void JobControls::showPace(bool fast)
{
    JobScene pace{JobScene::Kind::TransferPace};
    pace.fast = fast;
    context.tellScene(pace);
}

void JobControls::setFastTransfer(bool on)
{
    settings.fastTransfer = on;
    showPace(on);
    if (run && run->upload)
        run->upload->setPacing(pacing());
}

void JobControls::transferChosen(bool fast)
{
    // A running upload keeps its pace; the next one starts with the new one.
    if (sequencer.idle()) {
        settings.fastTransfer = fast;
        // A file already chosen gets the estimate of the new pace.
        if (run && run->upload && run->startOffered && context.screen == TextScreen::Upload) {
            run->upload->setPacing(pacing());
            run->upload->showUploadSize();
        }
    }
    settingsFolder.write(SettingsName, (fast ? FastLine : "fast-transfer=off") + "\n");
}
