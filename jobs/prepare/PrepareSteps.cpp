// Choosing a firmware file and turning it into an upload record file.

#include "jobs/TForm1.h"
#include "jobs/upload/UploadLimits.h"
#include "firmware/FileError.h"
#include "firmware/HexError.h"
#include "firmware/UploadRecordFile.h"
#include "common/VectorState.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void TForm1::BtnChooseFileClick()
{
    View.BtnChooseFile.hide();
    std::optional<std::string> chosen = ui.chooseFile(jobState.FileDialogFilter);
    if (!chosen)
        return;
    prepState.InputFileName = *chosen;
    try {
        // A directory, FIFO or device is named as such before any work.
        firmware::CheckInputFile(prepState.InputFileName);
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    PrepareInputFile();
}

void TForm1::StartConversion(const std::string& fileName)
{
    // The estimate is for the rate an upload would use.
    jobState.JobBaudRate = upload::DefaultBaud;
    Serial1.setBaudrate(jobState.JobBaudRate);
    jobState.IsMainUpload = true;
    prepState.InputFileName = fileName;
    PrepareInputFile();
}

void TForm1::PrepareInputFile()
{
    routeInputFile();
    if (jobState.PrepareAtOnce)
        runPreparationNow();
}

void TForm1::runPreparationNow()
{
    // Up to the upload-ready step, which hands over to the user.
    for (;;) {
        const int16_t step = jobState.SeqState;
        const StepEntry* entry = findStep(step);
        const bool preparing = entry && entry->subsystem == Subsystem::Preparation;
        if (!preparing && step != 42)
            return;
        runStep(step);
        // A step that waits stays where it is; the tick takes it from there.
        if (step == 42 || jobState.SeqState == step)
            return;
    }
}

void TForm1::routeInputFile()
{
    View.Gauge.hide();
    // The first-dot rule applies to the file's own name, not to its folders.
    auto slash = prepState.InputFileName.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto dot = prepState.InputFileName.find('.', nameStart);
    if (dot == std::string::npos) {
        prepState.InputExtension = upper(prepState.InputFileName.substr(nameStart, 3));
        prepState.BaseName = prepState.InputFileName.substr(0, nameStart);
    } else {
        prepState.InputExtension = upper(prepState.InputFileName.substr(dot + 1, 3));
        prepState.BaseName = prepState.InputFileName.substr(0, dot);
    }
    if (prepState.InputExtension == "MCS" || prepState.InputExtension == "H86") {
        View.RunBox.hide();
        jobState.HelpContextNo = 4;
        prepState.RecordFileName = prepState.BaseName + ".TUF";
        prepState.ImageFileName = prepState.BaseName + ".BIN";
        View.Label12.setCaption("Preparing input file, please wait ...");
        View.Label12.setColour(Colour::Blue);
        View.Label8.setCaption("Emptying binary file:  " + prepState.ImageFileName + " ...");
        jobState.SeqState = 104;
        return;
    } else if (prepState.InputExtension == "BIN") {
        View.RunBox.hide();
        jobState.HelpContextNo = 4;
        prepState.ImageFileName = prepState.InputFileName;
        prepState.RecordFileName = prepState.BaseName + ".TUF";
        View.Label12.setCaption("Preparing input file, please wait ...");
        View.Label12.setColour(Colour::Blue);
        View.Label8.setCaption("Converting .BIN file to .TUF format ...");
        try {
            ImageFile = firmware::OpenImageFile(prepState.ImageFileName);
        } catch (const std::exception& e) {
            prepareFailed(e.what());
            return;
        }
        jobState.SeqState = 123;
        return;
    } else if (prepState.InputExtension == "TUF") {
        prepState.RecordFileName = prepState.InputFileName;
        OpenPreparedUpload();
        return;
    }
    jobState.SeqState = 102;
}

void TForm1::prepareFailed(const std::string& message)
{
    // Only this preparation's unfinished output goes; finished files of an
    // earlier one stay.
    ImageFile.discard();
    RecordFile = {};
    View.Label12.setCaption(message);
    View.Label12.setColour(Colour::Red);
    View.Label8.setCaption("");
    View.BtnChooseFile.show();
    showError(message);
    endJob(JobEnd::FileError, message, true);
}

void TForm1::Step102()
{
    const std::string text = "Unexpected file extension (" + prepState.InputExtension + "), choose another file";
    View.Label12.setCaption(text);
    View.BtnChooseFile.show();
    endJob(JobEnd::FileError, text);
}

void TForm1::Step104()
{
    try {
        ImageFile =
            firmware::CreateImageFile(prepState.ImageFileName, jobState.IsMainUpload ? firmware::SoftwareBlockCount
                                                                                     : firmware::FactoryBlockCount);
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    View.Label8.setCaption("Processing .H86 input file to .BIN binary file ...");
    jobState.SeqState = 112;
}

void TForm1::Step112()
{
    common::clearUpperVectorState();
    try {
        firmware::ReadIntelHex(firmware::HexTextFile{prepState.InputFileName}, prepState.HexState, ImageFile);
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    View.Label8.setCaption("Processing .BIN file to .TUF format ...");
    jobState.SeqState = 123;
}

void TForm1::Step123()
{
    // The record file is written whole in the next step and only then takes
    // the name, so an earlier file of that name stays until the new one is
    // complete.
    RecordFile = {};
    jobState.SeqState = 124;
}

void TForm1::writeRecordFile()
{
    firmware::UploadRecordResult result = firmware::MakeUploadRecordFile(ImageFile, prepState.RecordFileName);
    uploadState.BlockTotal = result.BlockTotal;
    prepState.FileChecksumText = result.FileChecksumText;
    RecordFile = firmware::FileHandle::openForReading(prepState.RecordFileName);
}

void TForm1::Step124()
{
    common::clearUpperVectorState();
    const auto bytes = ImageFile.bytes();
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; })) {
        prepareFailed(
            firmware::FileError("use", prepState.InputFileName, "it holds no data for the unit (every byte is 0xFF)")
                .what());
        return;
    }
    try {
        writeRecordFile();
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    View.Label12.setCaption("Data file conversion complete, chksum=" + prepState.FileChecksumText);
    View.Label12.setColour(Colour::Black);
    View.RunBox.show();
    jobState.SeqState = 42;
}
