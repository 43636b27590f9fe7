// Opening the port for either job, and the saved port selection.

#include "jobs/TForm1.h"
#include "jobs/ports/PortFailure.h"
#include "jobs/ports/PortLimits.h"

#include "serial/PortMap.h"

std::string TForm1::portText() const
{
    return Serial1.DevicePath().empty() ? std::to_string(Serial1.Port()) : Serial1.DevicePath();
}

std::string TForm1::portOpenFailure(const std::string& text) const
{
    return portFailureText(Serial1, text);
}

void TForm1::portStepsApplyPort()
{
    const std::string& text = View.CommPortBox.text();
    if (serial::isDevicePathText(text)) {
        Serial1.setDevicePath(text);
    } else {
        Serial1.setDevicePath("");
        Serial1.setPort(text.empty() ? 0 : std::stoi(text));
    }
}

void TForm1::Step5()
{
    Serial1.setBaudrate(jobState.JobBaudRate);
    portStepsApplyPort();
    Serial1.setActive(true);
    Serial1.FlushRx();
    Serial1.FlushTx();
    exchangeState.RxText.clear();
    portState.PortOpenTicks = 0;
    jobState.SeqState = 6;
}

void TForm1::Step6()
{
    ++portState.PortOpenTicks;
    if (Serial1.Active()) {
        Serial1.FlushRx();
        exchangeState.RxText.clear();
        jobState.SeqState = jobState.IsMainUpload ? 10 : 541;
    } else if (portState.PortOpenTicks >= ports::PortOpenTickLimit) {
        jobState.SeqState = jobState.IsMainUpload ? 10 : 9;
    }
}

void TForm1::portOpenFailed(const std::string& text)
{
    const std::string message = portOpenFailure(text);
    // The screen's own text does not say how to get the permission; the way
    // to fix it goes where the screen shows trouble.
    if (!Serial1.DeniedGroup().empty()) {
        if (jobState.IsMainUpload) {
            showUploadText(TextRole::Detail, message);
        } else {
            addHistory(message);
        }
    }
    endJob(JobEnd::PortError, message);
}

void TForm1::Step9()
{
    addHistory("Com Port failed to open");
    portOpenFailed("Com Port failed to open");
}

void TForm1::Step10()
{
    std::string verb = "did not";
    if (Serial1.Active()) {
        View.BtnChooseFile.show();
        SavePortSettings();
        verb = "is";
    }
    const std::string text =
        "Port " + verb + " open on Com " + portText() + " at " + std::to_string(Serial1.Baudrate()) + " baud";
    showUploadText(TextRole::Status, text);
    setTextShown(TextScreen::Upload, TextRole::Advice, false);
    if (Serial1.Active())
        promptUser(JobPrompt::ChooseFile);
    else
        portOpenFailed(text);
}

void TForm1::LoadPortSettings()
{
    const std::string text = readSettingsFile("commsUP.txt");
    bool selected = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // A typed device path comes back whole; a port number is its first
        // character.
        const std::string port = line.substr(0, line.find_first_of(",\r"));
        if (serial::isDevicePathText(port))
            View.CommPortBox.setText(port);
        else
            View.CommPortBox.selectItem(line.substr(0, 1));
        View.BaudRateBox.selectItem("38400");
        selected = true;
    }
    if (!selected) {
        View.CommPortBox.selectItem(View.CommPortBox.items().front());
        View.BaudRateBox.selectItem(View.BaudRateBox.items().front());
    }
    portState.SavedPortText = View.CommPortBox.text();
}

void TForm1::SavePortSettings()
{
    if (!rememberPort || View.CommPortBox.text() == portState.SavedPortText)
        return;
    writeSettingsFile("commsUP.txt", View.CommPortBox.text() + ',' + View.BaudRateBox.text() + "\r\n");
}
