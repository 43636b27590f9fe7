#pragma once
// A software upload against a unit played by a script: the port opened, a
// record file of distinct records chosen and Start Upload pressed; the
// script answers as the ticks go.

#include "app/gui/ButtonRequests.h"
#include "firmware/ImageFile.h"
#include "firmware/UploadRecordFile.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/ScriptedPeer.h"

#include <memory>
#include <string>
#include <vector>

class ScriptedUploadFixture : public CoreFixture {
protected:
    std::unique_ptr<ScriptedPeer> peer;
    RecordingObserver jobs;
    std::string file;

    // Record r (from 0) holds 128 equal bytes, never 0xFF (which would make
    // no record), and its neighbours others.
    std::string recordFile(int records)
    {
        firmware::ImageFile image = firmware::CreateImageFile(home.file("s.BIN"), firmware::SoftwareBlockCount);
        for (int r = 0; r < records; ++r)
            image.write(static_cast<uint32_t>(r * 128), std::vector<uint8_t>(128, static_cast<uint8_t>(r % 254 + 1)));
        firmware::MakeUploadRecordFile(image, home.file("s.TUF"));
        return home.file("s.TUF");
    }

    void run(int records, std::vector<ScriptedPeer::Rule> rules, bool capture = false, bool fast = false)
    {
        form->FormActivate();
        form->setJobObserver(&jobs);
        form->setFastTransfer(fast);
        if (capture)
            pressButton(*form, "BtnCaptureFile");
        pressButton(*form, "Btn2Upload");
        tick(3);
        file = recordFile(records);
        ui.nextFile = file;
        pressButton(*form, "BtnChooseFile");
        tick();
        ASSERT_TRUE(form->View.BtnStartRun.showing());
        pressButton(*form, "BtnStartRun");
        peer = std::make_unique<ScriptedPeer>(line, port, std::move(rules));
    }

    bool runUntilIdle(int maxTicks = 100'000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            tick();
            peer->step();
            if (form->job().SeqState == 0)
                return true;
        }
        return false;
    }

    // Ticks until the job reaches step; false if it has not after maxTicks.
    bool runUntilStep(int16_t step, int maxTicks = 100'000)
    {
        for (int i = 0; i < maxTicks && form->job().SeqState != step; ++i) {
            tick();
            peer->step();
        }
        return form->job().SeqState == step;
    }

    int count(const std::string& what) const
    {
        const std::string all = written();
        int n = 0;
        for (auto at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
            ++n;
        return n;
    }
};
