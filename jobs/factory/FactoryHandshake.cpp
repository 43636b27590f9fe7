// The factory job up to Loader 2: the C161's own bootstrap loader is woken
// with a zero byte, identified, and given the two loaders.

#include "jobs/TForm1.h"
#include "jobs/factory/FactoryLimits.h"
#include "jobs/factory/ReplyBytes.h"
#include "jobs/factory/TargetImages.h"
#include "common/HexDigits.h"

// Nothing starts unless startJobChecks passes. SeqState 5 then hands control to the sequencer.
void TForm1::BtnBootClick()
{
    if (!startJobChecks())
        return;
    startRun();
    jobState.IsMainUpload = false;
    beginLoggedJob();
    // The job starts at the loader rate, which Step541 sets on the port again.
    jobState.JobBaudRate = factory::LoaderBaud;
    restartHistory("Opening Com Port " + View.CommPortBox.text() + "...");
    View.FactoryBox.show();
    View.OpeningBox.hide();
    jobState.HelpContextNo = 9;
    showFactoryText(TextRole::Prompt, "");
    showFactoryText(TextRole::Advice, "");
    jobState.SeqState = 5;
}

void TForm1::Step541()
{
    View.BtnCaptureFile.show();
    SavePortSettings();
    View.BtnGoOn.show();
    showFactoryText(TextRole::Prompt, "With power off, put a jumper on the Bootstrap Enable header (JP2)"
                                      " and a jumper on the Bootblock Unprotect header (JP3)");
    View.Label1.setFontSize(11);
    View.Label1.setColour(Colour::Red);
    View.LblConvJP3.setVisible(jobState.ConversionImageSelected);
    View.LblConvJP3.setColour(Colour::Red);
    View.LblConvJP3.setFontSize(11);
    showFactoryText(TextRole::Advice, "Turn the Unit power on, then click on <Proceed>");
    View.Label16.setColour(Colour::Blue);
    View.Label16.setFontSize(11);
    setTextShown(TextScreen::Factory, TextRole::Advice, true);
    // The rate is set before the history line, so the message shows the baud actually in use.
    Serial1.setBaudrate(factory::LoaderBaud);
    showFactoryText(TextRole::Estimate, "Factory Upload will take about 19 seconds");
    View.Label19.setColour(Colour::Blue);
    addHistory(std::string("Port is") + " open on Com " + portText() + " at " + std::to_string(Serial1.Baudrate()) +
               " baud");
    promptUser(JobPrompt::Proceed);
}

void TForm1::BtnGoOnClick()
{
    // StartTime is taken at Proceed, so the time spent placing the jumpers is not counted.
    jobState.StartTime = clock.timeOfDay();
    beginLoggedJob();
    restartLoggedJobClock();
    showFactoryText(TextRole::Prompt, "");
    View.LblConvJP3.hide();
    showFactoryText(TextRole::Advice, "DO NOT INTERRUPT UPLOAD");
    View.Label16.setFontSize(12);
    View.Label16.setColour(Colour::Red);
    View.BtnGoOn.hide();
    // The count is cleared so the first zero byte starts a fresh wait.
    exchangeState.TryCount = 0;
    addHistory("Establishing comms with the C161 chip...");
    jobState.SeqState = 544;
}

void TForm1::Step544()
{
    // Step544 also increments TryCount, so the count keeps running across resends.
    Serial1.WriteByte(0x00);
    if (CaptureEnabled())
        CaptureLine("char 0", "[out]");
    ++exchangeState.TryCount;
    jobState.SeqState = 545;
}

void TForm1::Step545()
{
    std::string reply = exchangeState.RxText;
    if (reply.empty()) {
        ++exchangeState.TryCount;
        // When waiting for a unit, the count is reset at each resend, so the time-out below can
        // never be reached.
        if (jobState.WaitForUnit && exchangeState.TryCount >= factory::ZeroByteResendTicks) {
            // The count only keeps the pace of the zero bytes.
            exchangeState.TryCount = 0;
            jobState.SeqState = 544;
        } else if (exchangeState.TryCount > factory::ZeroByteTickLimit) {
            addHistory("Timed out waiting for response to initial character");
            setTextShown(TextScreen::Factory, TextRole::Advice, false);
            endJob(JobEnd::TimedOut, "Timed out waiting for response to initial character");
        } else if (exchangeState.TryCount % factory::ZeroByteResendTicks == 0) {
            jobState.SeqState = 544;
        }
    } else if (holdsByte(reply, 0xB5) || holdsByte(reply, 0xD5)) {
        addHistory("Got correct response from C161 chip");
        jobState.SeqState = 546;
    } else {
        // The reply is bytes, not text: shown in hex.
        std::string shown;
        // Each byte appears as 0x followed by two upper-case digits, separated by spaces.
        for (unsigned char byte : reply)
            shown += std::string(shown.empty() ? "" : " ") + "0x" + common::UpperHexDigits[byte >> 4] +
                     common::UpperHexDigits[byte & 0x0F];
        addHistory("Got C161 response: " + shown);
        endJob(JobEnd::UnitFailure, "Got C161 response: " + shown);
    }
}

void TForm1::Step546()
{
    addHistory("Sending Loader 1...");
    factoryState.TxHexText = bootstrap::Loader1Texts()[0] + bootstrap::Loader1Texts()[1];
    // If the text is not hex, the job has already ended and SeqState stays unchanged.
    if (!sendBootstrapHex(factoryState.TxHexText))
        return;
    exchangeState.TryCount = 0;
    jobState.SeqState = 548;
}

void TForm1::Step548()
{
    std::string reply = exchangeState.RxText;
    if (reply.empty()) {
        // Only empty ticks count toward the limit. Any reply without 0x22 fails at once.
        if (++exchangeState.TryCount > factory::Loader1TickLimit) {
            addHistory("Timed out waiting for response to Loader 1");
            endJob(JobEnd::TimedOut, "Timed out waiting for response to Loader 1");
        }
    } else if (holdsByte(reply, 0x22)) {
        addHistory("Loader 1 complete");
        jobState.SeqState = 550;
    } else {
        addHistory("Problem - bad checksum response to Loader1");
        endJob(JobEnd::UnitFailure, "Problem - bad checksum response to Loader1");
    }
}

void TForm1::Step550()
{
    addHistory("Sending Loader 2...");
    const auto& texts = bootstrap::Loader2Texts();
    // Captured piece by piece, sent as one message.
    std::vector<uint8_t> loader;
    std::string error;
    // The texts are joined in pairs, and the first error stops the collection.
    for (std::size_t piece = 0; piece < texts.size() && error.empty(); piece += 2) {
        factoryState.TxHexText = texts[piece] + texts[piece + 1];
        error = collectHexBytes(factoryState.TxHexText, loader);
    }
    if (!error.empty()) {
        // Nothing of a broken loader goes to the chip.
        failJob(JobEnd::ProgramError, error);
        return;
    }
    sendBytes(loader);
    exchangeState.TryCount = 0;
    jobState.SeqState = 552;
}

void TForm1::Step552()
{
    std::string reply = exchangeState.RxText;
    if (reply.empty()) {
        if (++exchangeState.TryCount > factory::Loader2TickLimit) {
            addHistory("Timed out waiting for response to Loader 2");
            endJob(JobEnd::TimedOut, "Timed out waiting for response to Loader 2");
        }
    } else if (holdsByte(reply, 0x55)) {
        addHistory("Loader 2 complete");
        addHistory("Sending Bootstrap...");
        addHistory("Sending Lines...");
        factoryState.BootLineNo = 0;
        factoryState.MemoLineIndex = -1;
        factoryState.EndRecordSeen = false;
        // The first record is prepared and sent here. Step568 handles its answer.
        factoryState.ExpectedReply = PrepareBootRecord();
        if (!sendBootstrapHex(factoryState.TxHexText))
            return;
        exchangeState.TryCount = 0;
        // Both counters start fresh for the first record's wait.
        factoryState.BadChecksumCount = 0;
        jobState.SeqState = 568;
    } else {
        addHistory("Problem - bad checksum response to Loader 2");
        endJob(JobEnd::UnitFailure, "Problem - bad checksum response to Loader 2");
    }
}
