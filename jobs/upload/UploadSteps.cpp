// Uploading a prepared upload record file through the unit's boot block.

#include "jobs/TForm1.h"
#include "firmware/FileError.h"
#include "firmware/UploadRecordFile.h"

#include <cerrno>
#include <cstring>

void TForm1::OpenPreparedUpload()
{
    View.Gauge.hide();
    View.Label10.hide();
    View.Label2.setCaption("");
    View.Label12.setCaption("");
    // Every record is checked before the unit is touched: a damaged one
    // would otherwise be asked for again and again after the erase.
    try {
        BlockTotal = firmware::CheckRecordFile(RecordFileName);
        if (BlockTotal == 0)
            throw firmware::FileError("use", RecordFileName, "it holds no data for the unit (no upload record)");
    } catch (const std::exception& e) {
        prepareFailed(e.what());
        return;
    }
    if (!openRecordFile())
        return prepareFailed(firmware::FileError::fromErrno("open", RecordFileName, errno).what());
    View.BtnRepeatUpload.hide();
    // Going back is offered again once this run has ended.
    View.BtnBackToStart.hide();
    View.RunBox.show();
    View.BtnStartRun.show();
    HelpContextNo = 4;
    Serial1.setBaudrate(JobBaudRate);
    SeqState = 42;
}

bool TForm1::openRecordFile()
{
    RecordFile.reset(std::fopen(RecordFileName.c_str(), "rb"));
    return RecordFile != nullptr;
}

void TForm1::SendRecord()
{
    RxText.clear();
    if (CaptureEnabled())
        CaptureRecord();
    for (uint8_t byte : BlockRecord)
        SendByte(byte);
}

void TForm1::SendNextRecord()
{
    std::size_t got = RecordFile ? std::fread(BlockRecord.data(), 1, BlockRecord.size(), RecordFile.get()) : 0;
    if (got < BlockRecord.size()) {
        // A stale record must never go out as the next one.
        const int error = RecordFile && std::ferror(RecordFile.get()) ? errno : 0;
        jobFileFailed(error ? firmware::FileError::fromErrno("read", RecordFileName, error).what()
                            : firmware::FileError("read", RecordFileName,
                                                  "the file ends before record " + std::to_string(BlocksSent + 1))
                                  .what());
        return;
    }
    SendRecord();
    ++BlocksSent;
    showProgress();
}

void TForm1::BtnStartRunClick()
{
    StartTime = clock.timeOfDay();
    View.Label4.setCaption("");
    View.Label12.setCaption("");
    View.Label15.setCaption("");
    View.Label10.setCaption("DO NOT INTERRUPT UPLOAD");
    View.Label10.setFontSize(14);
    View.Label10.setColour(Colour::Red);
    View.BtnStartRun.hide();
    View.BtnBackToStart.hide();
    TryCount = 0;
    View.Label8.setColour(Colour::Black);
    View.Label15.setColour(Colour::Black);
    View.Label2.setFontSize(13);
    View.Label2.setCaption("POWER UP THE UNIT, NOW");
    SeqState = 44;
}

void TForm1::Step42()
{
    View.Label2.setCaption("");
    View.Label15.setCaption("THE UNIT MUST BE OFF");
    View.Label15.setFontSize(12);
    View.Label15.setColour(Colour::Red);
    View.Label4.setCaption("Click on <Start Upload> button");
    View.BtnStartRun.show();
    View.Label4.setColour(Colour::Blue);
    View.Label4.setFontSize(12);
    View.Label8.setCaption("Upload will be " + std::to_string(BlockTotal) + " blocks," + UploadTimeEstimate());
    View.Label8.setColour(Colour::Blue);
    promptUser(JobPrompt::StartUpload);
}

void TForm1::writeU()
{
    Serial1.WriteText("U");
    if (CaptureEnabled())
        CaptureLine("U", "[out]");
}

void TForm1::Step44()
{
    writeU();
    ++TryCount;
    SeqState = 45;
}

void TForm1::Step45()
{
    WaitText = "waiting for response";
    if (RxText.find("READY") != std::string::npos) {
        View.Label10.show();
        SeqState = 54;
        return;
    }
    writeU();
    ++TryCount;
    if (TryCount > 250)
        SeqState = 99;
}

void TForm1::Step54()
{
    BlocksSent = 0;
    View.FUpHist.appendLine("Got U,READY handshake");
    View.FUpHist.appendLine("Sending GO");
    View.Label2.setCaption("Got READY, sending GO...");
    SendCommand("", "GO", false);
    WaitLimit = 1000;
}

void TForm1::Step55()
{
    WaitText = "waiting for Erasing message";
    ReplyText = WaitReplyCR("ERASING", 99, 56);
}

void TForm1::Step56()
{
    View.FUpHist.appendLine("Erasing...");
    View.Label2.setCaption("Erasing...");
    WaitTicks = 0;
    SeqState = 57;
}

void TForm1::Step57()
{
    WaitText = "waiting for Erase Complete/Timeout";
    ReplyText = WaitReplyCR("ERASE", 99, 58);
}

void TForm1::Step58()
{
    if (ReplyText.find("ERASE ERROR") != std::string::npos) {
        View.FUpHist.appendLine(ReplyText);
        View.Label2.setCaption(ReplyText);
        WaitTicks = 0;
        SeqState = 59;
    } else if (ReplyText.find("COMPLETE") != std::string::npos) {
        View.FUpHist.appendLine("Erase complete");
        View.Label2.setCaption("Erase complete...");
        SeqState = 66;
    } else {
        View.Label2.setCaption("unexpected response: " + ReplyText);
        endJob(JobEnd::UnitFailure, "unexpected response: " + ReplyText);
    }
}

void TForm1::Step59()
{
    WaitText = "waiting for Error Block";
    ReplyText = WaitReplyCR("BLOCK", 99, 60);
    if (CaptureEnabled())
        CaptureLine(ReplyText, "[in]");
}

void TForm1::Step60()
{
    View.FUpHist.appendLine(ReplyText);
    View.Label2.setCaption(ReplyText);
    WaitTicks = 0;
    SeqState = 57;
}

void TForm1::Step66()
{
    if (RecordFile)
        std::fseek(RecordFile.get(), 0, SEEK_SET);
    View.Gauge.setMaxValue(BlockTotal);
    View.Gauge.show();
    WaitTicks = 0;
    View.FUpHist.appendLine("Sending FlashCode...");
    View.FUpHist.appendLine("Sending Lines...");
    SeqState = 67;
}

void TForm1::Step67()
{
    WaitText = "waiting for SEND BLOCK message";
    ReplyText = WaitReplyCR("LO", 999, 68);
    if (SeqState != 68)
        return;
    if (ReplyText.find("RESEND") != std::string::npos) {
        SendRecord();
        WaitTicks = 0;
        SeqState = 67;
    } else if (ReplyText.find("SEND") != std::string::npos) {
        if (BlocksSent == BlockTotal) {
            SeqState = 73;
        } else {
            SendNextRecord();
            if (SeqState == 0)
                return;
            WaitTicks = 0;
            SeqState = 67;
        }
    } else if (ReplyText.find("FAILED") != std::string::npos) {
        View.Label2.setCaption("Upload failed");
        View.Label4.setCaption("");
        CloseCapture();
        SeqState = 83;
    } else {
        SeqState = 999;
    }
}

void TForm1::Step999()
{
    RxText.clear();
    if (CaptureEnabled())
        CaptureLine("resend", "[out]");
    SendRecord();
    WaitTicks = 0;
    SeqState = 67;
}

void TForm1::Step73()
{
    SendCommand("", "UPLOAD DONE", false);
    View.Label15.setCaption("Upload done...");
}

void TForm1::Step74()
{
    WaitText = "waiting for Thank You";
    ReplyText = WaitReplyCR("THANK YOU", 99, 75);
}

void TForm1::Step75()
{
    if (!IsMainUpload) {
        SeqState = 599;
        return;
    }
    try {
        UploadFileChecksum = firmware::ReadTrailer(RecordFileName, BlockTotal);
    } catch (const std::exception& e) {
        jobFileFailed(e.what());
        return;
    }
    View.Label2.setCaption("");
    View.Gauge.hide();
    View.Label15.setCaption("Software Upload complete");
    HelpContextNo = 5;
    if (BlockTotal < 2000) {
        SeqState = 82;
        return;
    }
    View.Label4.setCaption("Unit re-booting, wait ...");
    RebootTicks = 0;
    Serial1.setBaudrate(9600);
    SeqState = 76;
}

void TForm1::Step76()
{
    ++RebootTicks;
    if (RebootTicks == 90) {
        WaitLimit = 100;
        View.Label4.setCaption("Querying unit memory checksum ...");
        TryCount = 0;
        SeqState = 77;
    }
}

void TForm1::Step77()
{
    SendCommand("0000", "SWR?", true);
    ++TryCount;
}

void TForm1::Step78()
{
    WaitText = "waiting for SWR=";
    ReplyText = WaitReplyLF("SWR=", 77, 79);
    if (SeqState == 77 && TryCount == 20)
        SeqState = 99;
}

void TForm1::Step79()
{
    SendCommand("0000", "FCS?", true);
    WaitLimit = 200;
}

void TForm1::Step80()
{
    WaitText = "waiting for FCS";
    ReplyText = WaitReplyLF("FCS", 99, 81);
}

void TForm1::Step81()
{
    auto main = ReplyText.find("Main");
    std::size_t start = main == std::string::npos ? 4 : main + 5;
    UnitChecksum = start < ReplyText.size() ? ReplyText.substr(start, 4) : std::string();
    showChecksumVerdict();
    SeqState = 82;
}

void TForm1::Step83()
{
    View.Label15.setCaption("Software upload halted");
    View.Label10.setFontSize(12);
    View.Label10.setColour(Colour::Blue);
    View.Label10.setCaption("Click on <Close> button");
    View.BtnRepeatUpload.show();
    View.BtnBackToStart.show();
    endJob(JobEnd::UnitFailure, "Upload failed");
}

void TForm1::Step99()
{
    View.BtnBackToStart.show();
    if (IsMainUpload)
        View.BtnRepeatUpload.show();
    View.FUpHist.appendLine("Timed out " + WaitText);
    View.Label2.setCaption("Timed out " + WaitText);
    View.Label10.setCaption("");
    endJob(JobEnd::TimedOut, "Timed out " + WaitText);
}
