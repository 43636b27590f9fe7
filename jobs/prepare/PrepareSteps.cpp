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
    std::optional<ChosenFile> chosen = ui.chooseFile(jobState.FileDialogFilter);
    if (!chosen)
        return;
    prepState.InputFileName = chosen->name;
    prepState.InputFolder = chosen->folder;
    try {
        // A directory, FIFO or device is named as such before any work.
        firmware::CheckInputFile(inFolder(prepState.InputFileName));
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
    prepState.InputFolder.clear();
    PrepareInputFile();
}

std::string TForm1::inFolder(const std::string& name) const
{
    if (prepState.InputFolder.empty() || name.starts_with('/'))
        return name;
    return prepState.InputFolder + (prepState.InputFolder.ends_with('/') ? "" : "/") + name;
}

void TForm1::showConversionWarnings()
{
    const auto& warnings = prepState.ConversionWarnings;
    for (const std::string& warning : warnings)
        ui.showWarning(warning);
    if (warnings.empty())
        return;
    std::string text = "Warning: " + warnings.front();
    if (warnings.size() > 1)
        text += " (and " + std::to_string(warnings.size() - 1) + " more)";
    View.LblFileWarning.setCaption(text);
    View.LblFileWarning.setColour(Colour::Red);
}

void TForm1::PrepareInputFile()
{
    // Nothing of an earlier file's conversion belongs to this one.
    prepState.ForceThisFile = forceConversion;
    prepState.ConversionWarnings.clear();
    prepState.ConversionForced = false;
    View.LblFileWarning.setCaption("");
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
        guardedStep([this, step] { runStep(step); });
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
        showUploadText(TextRole::Status, "Preparing input file, please wait ...");
        View.Label12.setColour(Colour::Blue);
        showUploadText(TextRole::Detail, "Emptying binary file:  " + prepState.ImageFileName + " ...");
        jobState.SeqState = 104;
        return;
    } else if (prepState.InputExtension == "BIN") {
        View.RunBox.hide();
        jobState.HelpContextNo = 4;
        prepState.ImageFileName = prepState.InputFileName;
        prepState.RecordFileName = prepState.BaseName + ".TUF";
        showUploadText(TextRole::Status, "Preparing input file, please wait ...");
        View.Label12.setColour(Colour::Blue);
        showUploadText(TextRole::Detail, "Converting .BIN file to .TUF format ...");
        try {
            ImageFile = firmware::OpenImageFile(inFolder(prepState.ImageFileName));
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
    uploadRecords = {};
    showUploadText(TextRole::Status, message);
    View.Label12.setColour(Colour::Red);
    showUploadText(TextRole::Detail, "");
    View.BtnChooseFile.show();
    failJob(JobEnd::FileError, message);
}

void TForm1::Step102()
{
    const std::string text = "Unexpected file extension (" + prepState.InputExtension + "), choose another file";
    showUploadText(TextRole::Status, text);
    View.BtnChooseFile.show();
    endJob(JobEnd::FileError, text);
}

void TForm1::Step104()
{
    try {
        ImageFile = firmware::CreateImageFile(inFolder(prepState.ImageFileName),
                                              jobState.IsMainUpload ? firmware::SoftwareBlockCount
                                                                    : firmware::FactoryBlockCount);
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    showUploadText(TextRole::Detail, "Processing .H86 input file to .BIN binary file ...");
    jobState.SeqState = 112;
}

void TForm1::Step112()
{
    common::clearUpperVectorState();
    firmware::HexReadReport report;
    try {
        // Every conversion places its data by its own address records alone.
        firmware::HexAddressState digits;
        report = firmware::ReadIntelHex(firmware::HexTextFile{inFolder(prepState.InputFileName)}, digits, ImageFile,
                                        {.force = prepState.ForceThisFile});
    } catch (const firmware::HexCheckError& e) {
        if (ui.convertAnyway(e.what())) {
            prepState.ForceThisFile = true;
            jobState.SeqState = 104; // the image starts afresh
            return;
        }
        prepareFailed(e.what());
        return;
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    prepState.ConversionWarnings = std::move(report.warnings);
    prepState.ConversionForced = report.forced;
    showUploadText(TextRole::Detail, "Processing .BIN file to .TUF format ...");
    jobState.SeqState = 123;
}

void TForm1::Step123()
{
    // The record file is written whole in the next step and only then takes
    // the name, so an earlier file of that name stays until the new one is
    // complete.
    uploadRecords = {};
    jobState.SeqState = 124;
}

void TForm1::writeRecordFile()
{
    firmware::UploadRecordResult result =
        firmware::MakeUploadRecordFile(ImageFile, inFolder(prepState.RecordFileName));
    uploadState.BlockTotal = result.BlockTotal;
    prepState.FileChecksumText = result.FileChecksumText;
    uploadRecords = std::move(result.records);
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
    showUploadText(TextRole::Status, "Data file conversion complete, chksum=" + prepState.FileChecksumText);
    View.Label12.setColour(Colour::Black);
    showConversionWarnings();
    View.RunBox.show();
    jobState.SeqState = 42;
}
