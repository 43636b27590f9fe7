// The factory job after Loader 2: the bootstrap image record by record, then
// the built-in flash code through the software upload protocol.

#include "jobs/TForm1.h"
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
    int value = line.size() >= 2 ? common::hexByteValue(line.data() + line.size() - 2) : -1;
    return value < 0 ? 0 : value;
}

} // namespace

uint8_t TForm1::PrepareBootRecord()
{
    ++BootLineNo;
    ++MemoLineIndex;
    View.FUpHist.replaceLastLine("Sending line " + std::to_string(BootLineNo) + "...");
    const auto& memo = bootstrap::MemoBoot();
    reportProgress(JobProgress::Phase::BootstrapLines, BootLineNo, 0);
    if (MemoLineIndex < 0 || static_cast<std::size_t>(MemoLineIndex) >= memo.size()) {
        // An image without an end record stops here instead of running off.
        EndRecordSeen = true;
        return 0;
    }
    const std::string& line = memo[static_cast<std::size_t>(MemoLineIndex)];
    if (CaptureEnabled())
        CaptureLine(line, "[mem]");
    int checksum = checksumOf(line);
    char type = line.size() >= 9 ? line[8] : ' ';
    switch (type) {
    case '0':
        TxHexText = "00" + line.substr(1, 6) + (line.size() > 11 ? line.substr(9, line.size() - 11) : "");
        return static_cast<uint8_t>(checksum);
    case '1':
        TxHexText = "01";
        EndRecordSeen = true;
        return static_cast<uint8_t>(checksum);
    case '4':
        TxHexText = "04" + (line.size() >= 13 ? line.substr(11, 2) : std::string());
        return static_cast<uint8_t>((checksum + 2) % 256);
    default:
        return static_cast<uint8_t>(checksum);
    }
}

void TForm1::Step568()
{
    if (EndRecordSeen) {
        SeqState = 571;
        return;
    }
    std::string reply = RxText;
    if (reply.empty()) {
        if (++TryCount > 100) {
            View.FUpHist.appendLine("Timed out waiting for response to Bootstrap line");
            endJob(JobEnd::TimedOut, "Timed out waiting for response to Bootstrap line");
        }
    } else if (holdsByte(reply, ExpectedReply)) {
        ExpectedReply = PrepareBootRecord();
        SendHexBytes(TxHexText);
        TryCount = 0;
        BadChecksumCount = 0;
    } else if (++BadChecksumCount >= 5) {
        View.FUpHist.appendLine("Problem - got bad checksum 5 times, bad cable?");
        endJob(JobEnd::UnitFailure, "Problem - got bad checksum 5 times, bad cable?");
    } else {
        SendHexBytes(TxHexText);
    }
}

void TForm1::Step571()
{
    Serial1.setBaudrate(38400);
    View.FUpHist.appendLine("Bootstrap Upload complete");
    View.FUpHist.appendLine("Changing baudrate to 38400...");
    SeqState = 572;
}

void TForm1::Step572()
{
    drainLine();
    SeqState = 573;
}

void TForm1::Step574()
{
    drainLine();
    SeqState = 575;
}

void TForm1::drainLine()
{
    Serial1.FlushRx();
    Serial1.FlushTx();
    std::string discarded;
    Serial1.ReadText(discarded, 255);
    RxText.clear();
}

void TForm1::factoryFileFailed(const std::string& message)
{
    ImageFile.discard();
    jobFileFailed(message);
}

void TForm1::Step573()
{
    // The built-in images are read as at start-up, whatever address records
    // an earlier conversion of this run has left behind.
    HexState = firmware::HexAddressState{};
    BaseName = "Reserved";
    RecordFileName = ProgramDir + BaseName + ".TUF";
    ImageFileName = ProgramDir + BaseName + ".BIN";
    View.FUpHist.appendLine("Emptying binary file...");
    try {
        ImageFile = firmware::CreateImageFile(ImageFileName, firmware::FactoryBlockCount);
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    SeqState = 574;
}

void TForm1::Step575()
{
    View.FUpHist.appendLine("Binary file emptied");
    View.FUpHist.appendLine("Processing .h86 to .bin format...");
    const auto& lines = ConversionImageSelected ? bootstrap::MemoConvFlash() : bootstrap::MemoFlshCode();
    firmware::HexMemo memo{ConversionImageSelected ? "MemoConvFlash" : "MemoFlshCode", lines,
                           [this](const std::string& line) {
                               if (CaptureEnabled())
                                   CaptureLine(line, "[fsh]");
                           }};
    try {
        firmware::ReadIntelHex(memo, HexState, ImageFile);
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    View.FUpHist.appendLine(".bin complete");
    SeqState = 576;
}

void TForm1::Step576()
{
    View.FUpHist.appendLine("Processing .bin to .tuf format...");
    try {
        firmware::UploadRecordResult result = firmware::MakeUploadRecordFile(ImageFile, RecordFileName);
        BlockTotal = result.BlockTotal;
        FileChecksumText = result.FileChecksumText;
    } catch (const std::exception& e) {
        factoryFileFailed(e.what());
        return;
    }
    if (!openRecordFile())
        return factoryFileFailed(firmware::FileError::fromErrno("open", RecordFileName, errno).what());
    View.FUpHist.appendLine(".tuf complete");
    View.FUpHist.appendLine("Checksum is " + FileChecksumText);
    SeqState = 44;
}

void TForm1::Step599()
{
    double now = clock.timeOfDay();
    std::string seconds = now > StartTime ? std::to_string(static_cast<long long>(now - StartTime)) : "unavailable";
    View.FUpHist.appendLine("FlashCode Upload complete");
    View.FUpHist.appendLine(" ");
    View.FUpHist.appendLine("Factory Upload completed in " + seconds + " seconds");
    View.Label19.setCaption("");
    View.Label1.setCaption("Turn off power to the Unit and remove the Bootstrap jumpers JP2 and JP3");
    View.Label16.setColour(Colour::Blue);
    View.Label16.setFontSize(10);
    View.Label16.setCaption("Click on <Go Back to Start> to upload main Application Software");
    // The work files go under the names they were made with.
    RecordFile.reset();
    std::error_code ec;
    std::filesystem::remove(RecordFileName, ec);
    std::filesystem::remove(ImageFileName, ec);
    View.BtnBackToStart.show();
    endJob(JobEnd::Done, "Factory Upload completed in " + seconds + " seconds");
}
