#include "jobs/prepare/FirmwarePreparation.h"

#include "common/PathNames.h"
#include "common/VectorState.h"
#include "firmware/FileError.h"
#include "firmware/FileSha256.h"
#include "firmware/HexError.h"
#include "firmware/IntelHexReader.h"
#include "serial/TSerial.h"

#include <algorithm>
#include <cctype>

namespace {

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

FirmwarePreparation::FirmwarePreparation(JobContext& job, std::string fileName, std::string folder, bool force,
                                         uint16_t baud, Ready ready)
    : inputFileName(std::move(fileName)), inputFolder(std::move(folder)), forceThisFile(force), job(job), baud(baud),
      ready(std::move(ready))
{
}

const std::vector<StepOf<FirmwarePreparation>>& FirmwarePreparation::steps()
{
    using P = FirmwarePreparation;
    static const std::vector<StepOf<P>> table = {
        {102, "refuse file extension", &P::refuseExtension, false},
        {104, "create image file", &P::createImage, false},
        {112, "convert Intel HEX to image", &P::convertHex, false},
        {123, "drop earlier records", &P::dropOldRecords, false},
        {124, "write record file", &P::writeRecords, false},
    };
    return table;
}

std::string FirmwarePreparation::inFolder(const std::string& name) const
{
    return common::joinPath(inputFolder, name);
}

void FirmwarePreparation::showConversionWarnings()
{
    for (const std::string& warning : conversionWarnings)
        job.ui.showWarning(warning);
    if (conversionWarnings.empty())
        return;
    std::string text = "Warning: " + conversionWarnings.front();
    if (conversionWarnings.size() > 1)
        text += " (and " + std::to_string(conversionWarnings.size() - 1) + " more)";
    JobScene warning{JobScene::Kind::FileWarning};
    warning.text = text;
    job.tellScene(warning);
}

void FirmwarePreparation::start()
{
    job.tellScene({JobScene::Kind::FilePreparing});
    // The first-dot rule applies to the file's own name, not to its folders.
    const std::size_t nameStart = common::fileNameStart(inputFileName);
    auto dot = inputFileName.find('.', nameStart);
    if (dot == std::string::npos) {
        inputExtension = upper(inputFileName.substr(nameStart, 3));
        baseName = inputFileName.substr(0, nameStart);
    } else {
        inputExtension = upper(inputFileName.substr(dot + 1, 3));
        baseName = inputFileName.substr(0, dot);
    }
    const bool known = inputExtension == "MCS" || inputExtension == "H86" || inputExtension == "BIN" ||
                       inputExtension == "TUF";
    if (known) {
        // The file as the user gave it, before anything is made of it.
        try {
            inputSha256 = firmware::FileSha256(inFolder(inputFileName));
        } catch (const std::exception& e) {
            fail(e.what());
            return;
        }
    }
    if (inputExtension == "MCS" || inputExtension == "H86") {
        job.helpContext = 4;
        recordFileName = baseName + ".TUF";
        imageFileName = baseName + ".BIN";
        job.showUploadText(TextRole::Status, "Preparing input file, please wait ...");
        job.tellScene({JobScene::Kind::FileConverting});
        job.showUploadText(TextRole::Detail, "Emptying binary file:  " + imageFileName + " ...");
        job.sequencer.go(104);
        return;
    } else if (inputExtension == "BIN") {
        job.helpContext = 4;
        imageFileName = inputFileName;
        recordFileName = baseName + ".TUF";
        job.showUploadText(TextRole::Status, "Preparing input file, please wait ...");
        job.tellScene({JobScene::Kind::FileConverting});
        job.showUploadText(TextRole::Detail, "Converting .BIN file to .TUF format ...");
        try {
            image = firmware::OpenImageFile(inFolder(imageFileName));
        } catch (const std::exception& e) {
            fail(e.what());
            return;
        }
        job.sequencer.go(123);
        return;
    } else if (inputExtension == "TUF") {
        recordFileName = inputFileName;
        openRecordFile();
        return;
    }
    job.sequencer.go(102);
}

void FirmwarePreparation::openRecordFile()
{
    job.tellScene({JobScene::Kind::RecordsReading});
    job.setTextShown(TextScreen::Upload, TextRole::Advice, false);
    job.showUploadText(TextRole::Progress, "");
    job.showUploadText(TextRole::Status, "");
    // Every record is checked before the unit is touched: a damaged one
    // would otherwise be asked for again and again after the erase.
    auto prepared = std::make_shared<PreparedUpload>();
    try {
        prepared->recordFile = recordFileName;
        prepared->records = firmware::ReadRecordFile(inFolder(recordFileName));
        if (prepared->recordCount() == 0)
            throw firmware::FileError("use", recordFileName, "it holds no data for the unit (no upload record)");
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    job.tellScene({JobScene::Kind::FileReady});
    job.helpContext = 4;
    job.setRate(baud);
    ready(std::move(prepared));
}

void FirmwarePreparation::fail(const std::string& message)
{
    // Only this preparation's unfinished output goes; finished files of an
    // earlier one stay.
    image.discard();
    written.reset();
    job.showUploadText(TextRole::Status, message);
    job.showUploadText(TextRole::Detail, "");
    job.tellScene({JobScene::Kind::FileFailed});
    job.failJob(JobEnd::FileError, message);
}

void FirmwarePreparation::refuseExtension()
{
    const std::string text = "Unexpected file extension (" + inputExtension + "), choose another file";
    job.showUploadText(TextRole::Status, text);
    job.tellScene({JobScene::Kind::FileRefused});
    job.endJob(JobEnd::FileError, text);
}

void FirmwarePreparation::createImage()
{
    try {
        image = firmware::CreateImageFile(inFolder(imageFileName), firmware::SoftwareBlockCount);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    job.showUploadText(TextRole::Detail, "Processing .H86 input file to .BIN binary file ...");
    job.sequencer.go(112);
}

void FirmwarePreparation::convertHex()
{
    common::clearUpperVectorState();
    firmware::HexReadReport report;
    try {
        // Every conversion places its data by its own address records alone.
        firmware::HexAddressState digits;
        report = firmware::ReadIntelHex(firmware::HexTextFile{inFolder(inputFileName)}, digits, image,
                                        {.force = forceThisFile});
    } catch (const firmware::HexCheckError& e) {
        if (job.ui.convertAnyway(e.what())) {
            forceThisFile = true;
            job.sequencer.go(104); // the image starts afresh
            return;
        }
        fail(e.what());
        return;
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    conversionWarnings = std::move(report.warnings);
    conversionForced = report.forced;
    job.showUploadText(TextRole::Detail, "Processing .BIN file to .TUF format ...");
    job.sequencer.go(123);
}

void FirmwarePreparation::dropOldRecords()
{
    // The record file is written whole in the next step and only then takes
    // the name, so an earlier file of that name stays until the new one is
    // complete.
    written.reset();
    job.sequencer.go(124);
}

void FirmwarePreparation::writeRecords()
{
    common::clearUpperVectorState();
    const auto bytes = image.bytes();
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; })) {
        fail(firmware::FileError("use", inputFileName, "it holds no data for the unit (every byte is 0xFF)").what());
        return;
    }
    try {
        firmware::UploadRecordResult result = firmware::MakeUploadRecordFile(image, inFolder(recordFileName));
        fileChecksumText = result.FileChecksumText;
        written = std::make_shared<PreparedUpload>(PreparedUpload{recordFileName, std::move(result.records)});
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    job.showUploadText(TextRole::Status, "Data file conversion complete, chksum=" + fileChecksumText);
    job.tellScene({JobScene::Kind::FileConverted});
    showConversionWarnings();
    job.tellScene({JobScene::Kind::ConversionShown});
    ready(std::move(written));
}
