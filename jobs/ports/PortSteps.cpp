// Opening the port for either job, and the saved port selection.

#include "jobs/TForm1.h"

#include "serial/PortMap.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

std::string TForm1::portText() const
{
    return Serial1.DevicePath().empty() ? std::to_string(Serial1.Port()) : Serial1.DevicePath();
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
    } else if (portState.PortOpenTicks >= 20) {
        jobState.SeqState = jobState.IsMainUpload ? 10 : 9;
    }
}

void TForm1::Step9()
{
    View.FUpHist.appendLine("Com Port failed to open");
    endJob(JobEnd::PortError, "Com Port failed to open");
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
    View.Label12.setCaption(text);
    View.Label10.hide();
    if (Serial1.Active())
        promptUser(JobPrompt::ChooseFile);
    else
        endJob(JobEnd::PortError, text);
}

void TForm1::LoadPortSettings()
{
    std::string name = jobState.ProgramDir + "commsUP.txt";
    std::error_code ec;
    bool selected = false;
    if (std::filesystem::exists(name, ec)) {
        std::ifstream file(name, std::ios::binary);
        std::string line;
        while (file && std::getline(file, line)) {
            // A typed device path comes back whole; a port number is its
            // first character.
            std::string port = line.substr(0, line.find_first_of(",\r"));
            if (serial::isDevicePathText(port))
                View.CommPortBox.setText(port);
            else
                View.CommPortBox.selectItem(line.substr(0, 1));
            View.BaudRateBox.selectItem("38400");
            selected = true;
        }
    }
    // An empty or unreadable file counts as no file.
    if (!selected) {
        View.CommPortBox.selectItem(View.CommPortBox.items().front());
        View.BaudRateBox.selectItem(View.BaudRateBox.items().front());
    }
    portState.SavedPortText = View.CommPortBox.text();
}

void TForm1::SavePortSettings()
{
    if (View.CommPortBox.text() == portState.SavedPortText)
        return;
    std::string name = jobState.ProgramDir + "commsUP.txt";
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (file)
        file << View.CommPortBox.text() << ',' << View.BaudRateBox.text() << "\r\n";
    if (file)
        file.close();
    if (!file)
        showError("Cannot write port settings file " + name + ": " + std::strerror(errno));
}
