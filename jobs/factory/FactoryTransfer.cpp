// The factory job after Loader 2: the bootstrap image record by record, then
// the built-in flash code through the software upload protocol.

#include "jobs/TForm1.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/ReplyBytes.h"
#include "jobs/factory/TargetImages.h"
#include "firmware/FileError.h"
#include "common/HexDigits.h"
#include "firmware/UploadRecordFile.h"

#include <cerrno>
#include <filesystem>

namespace {

// The byte at the end of a record line; 0 when it is not two hex digits.
int checksumOf(const std::string& line)
{
    // Non-hex digits give a negative value, and a line under two characters gets -1; both become
    // 0. A line ending in FF gives 255.
    int value = line.size() >= 2 ? common::hexByteValue(line.data() + line.size() - 2) : -1;
    return value < 0 ? 0 : value;
}

} // namespace

// Moves to the next MemoBoot line, leaves the text to send in TxHexText and returns the byte that
// Step568 must then find in the reply.
uint8_t TForm1::PrepareBootRecord()
{
    ++factoryState.BootLineNo;
    ++factoryState.MemoLineIndex;
    const std::string text = "Sending line " + std::to_string(factoryState.BootLineNo) + "...";
    reportProgress(JobProgress::Phase::BootstrapLines, factoryState.BootLineNo, 0, text);
    replaceHistoryLine(text);
    const auto& memo = bootstrap::MemoBoot();
    // Past the last line, or at a negative index, the end is marked and 0 is returned, with
    // TxHexText left as it was.
    if (factoryState.MemoLineIndex < 0 || static_cast<std::size_t>(factoryState.MemoLineIndex) >= memo.size()) {
        // An image without an end record stops here instead of running off.
        factoryState.EndRecordSeen = true;
        return 0;
    }
    const std::string& line = memo[static_cast<std::size_t>(factoryState.MemoLineIndex)];
    if (CaptureEnabled())
        CaptureLine(line, "[mem]");
    int checksum = checksumOf(line);
    using namespace firmware::hexline;
    // A line too short for the type digit reads as a blank. Like any type other than 0, 1 or 4, it
    // keeps the previous TxHexText.
    char type = line.size() > TypeDigitAt ? line[TypeDigitAt] : ' ';
    switch (type) {
    case '0':
        // Byte count, address and data, without the type and the checksum.
        factoryState.TxHexText =
            "00" + line.substr(ByteCountAt, TypeDigitAt - 1 - ByteCountAt) +
            (line.size() > DataAt + ChecksumDigits ? line.substr(DataAt, line.size() - DataAt - ChecksumDigits) : "");
        return static_cast<uint8_t>(checksum);
    case '1':
        factoryState.TxHexText = "01";
        factoryState.EndRecordSeen = true;
        return static_cast<uint8_t>(checksum);
    case '4':
        // The low byte of the extended linear address.
        factoryState.TxHexText = "04" + (line.size() >= DataAt + 4 ? line.substr(DataAt + 2, 2) : std::string());
        // The checksum plus 2, wrapped to a byte: 0xFE gives 0x00.
        return static_cast<uint8_t>((checksum + 2) % 256);
    default: return static_cast<uint8_t>(checksum);
    }
}

void TForm1::Step568()
{
    // This is checked before the reply, so after the end record goes out the job moves on without
    // waiting for its answer.
    if (factoryState.EndRecordSeen) {
        jobState.SeqState = 571;
        return;
    }
    std::string reply = exchangeState.RxText;
    if (reply.empty()) {
        // Only empty ticks count. The 101st one since TryCount was reset ends the job; wrong
        // replies leave the count alone.
        if (++exchangeState.TryCount > factory::BootLineTickLimit) {
            addHistory("Timed out waiting for response to Bootstrap line");
            endJob(JobEnd::TimedOut, "Timed out waiting for response to Bootstrap line");
        }
    } else if (holdsByte(reply, factoryState.ExpectedReply)) {
        factoryState.ExpectedReply = PrepareBootRecord();
        if (!sendBootstrapHex(factoryState.TxHexText))
            return;
        exchangeState.TryCount = 0;
        factoryState.BadChecksumCount = 0;
    } else if (++factoryState.BadChecksumCount >= factory::BadChecksumLimit) {
        addHistory("Problem - got bad checksum 5 times, bad cable?");
        endJob(JobEnd::UnitFailure, "Problem - got bad checksum 5 times, bad cable?");
    } else if (!sendBootstrapHex(factoryState.TxHexText)) {
        return;
    }
}

// After the bootstrap image, the steps run 572 to 576 in order and then hand over to step 44.
void TForm1::Step571()
{
    Serial1.setBaudrate(factory::ImageBaud);
    addHistory("Bootstrap Upload complete");
    addHistory("Changing baudrate to 38400...");
    jobState.SeqState = 572;
}

void TForm1::Step572()
{
    drainLine();
    jobState.SeqState = 573;
}

void TForm1::Step574()
{
    drainLine();
    jobState.SeqState = 575;
}

// Flushes both buffers, throws away up to 255 more characters and clears RxText, so no earlier
// reply counts in the next step.
void TForm1::drainLine()
{
    Serial1.FlushRx();
    Serial1.FlushTx();
    std::string discarded;
    Serial1.ReadText(discarded, 255);
    exchangeState.RxText.clear();
}

// Any exception while making a work file drops ImageFile before the job reports the failure.
void TForm1::factoryFileFailed(const std::string& message)
{
    ImageFile.discard();
    jobFileFailed(message);
}

void TForm1::Step573()
{
    prepState.InputFolder.clear();
    prepState.BaseName = "Reserved";
    // These are fixed work names in ProgramDir; Step599 removes the files by these names.
    prepState.RecordFileName = jobState.ProgramDir + prepState.BaseName + ".TUF";
    prepState.ImageFileName = jobState.ProgramDir + prepState.BaseName + ".BIN";
    addHistory("Emptying binary file...");
    try {
        ImageFile = firmware::CreateImageFile(prepState.ImageFileName, firmware::FactoryBlockCount);
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    jobState.SeqState = 574;
}

void TForm1::Step575()
{
    addHistory("Binary file emptied");
    addHistory("Processing .h86 to .bin format...");
    // The image and the name given to HexMemo follow the same choice. Each line read is captured
    // under [fsh].
    const auto& lines = jobState.ConversionImageSelected ? bootstrap::MemoConvFlash() : bootstrap::MemoFlshCode();
    firmware::HexMemo memo{jobState.ConversionImageSelected ? "MemoConvFlash" : "MemoFlshCode", lines,
                           [this](const std::string& line) {
                               if (CaptureEnabled())
                                   CaptureLine(line, "[fsh]");
                           }};
    try {
        // The built-in images are placed by their own address records alone.
        firmware::HexAddressState digits;
        (void)firmware::ReadIntelHex(memo, digits, ImageFile);
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    addHistory(".bin complete");
    jobState.SeqState = 576;
}

void TForm1::Step576()
{
    addHistory("Processing .bin to .tuf format...");
    try {
        writeRecordFile();
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    addHistory(".tuf complete");
    addHistory("Checksum is " + prepState.FileChecksumText);
    jobState.SeqState = 44;
}

void TForm1::Step599()
{
    double now = clock.timeOfDay();
    // Whole seconds, truncated: a StartTime of 100.7 and a now of 130.2 give 29. When now is not
    // later than StartTime, the text is "unavailable".
    std::string seconds =
        now > jobState.StartTime ? std::to_string(static_cast<long long>(now - jobState.StartTime)) : "unavailable";
    addHistory("FlashCode Upload complete");
    addHistory(" ");
    addHistory("Factory Upload completed in " + seconds + " seconds");
    showFactoryText(TextRole::Estimate, "");
    showFactoryText(TextRole::Prompt, "Turn off power to the Unit and remove the Bootstrap jumpers JP2 and JP3");
    View.Label16.setColour(Colour::Blue);
    View.Label16.setFontSize(10);
    showFactoryText(TextRole::Advice, "Click on <Go Back to Start> to upload main Application Software");
    // The work files go under the names they were made with.
    uploadRecords = {};
    std::error_code ec;
    // The error_code overloads never throw, so a file that cannot be removed is ignored.
    std::filesystem::remove(prepState.RecordFileName, ec);
    std::filesystem::remove(prepState.ImageFileName, ec);
    View.BtnBackToStart.show();
    endJob(JobEnd::Done, "Factory Upload completed in " + seconds + " seconds");
}
