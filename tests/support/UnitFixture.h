#pragma once
// The job object wired to a simulated unit in virtual time: every tick moves
// the line and the clock on by one SequencerTick and then runs the sequencer
// once.

#include "app/gui/ButtonRequests.h"
#include "firmware/ImageFile.h"
#include "firmware/UploadRecordFile.h"
#include "jobs/SequencerTick.h"
#include "sim/VirtualLink.h"
#include "tests/support/JobFixture.h"
#include "tests/support/WriteRecorder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>

class UnitFixture : public JobFixture {
protected:
    RecordingObserver jobs;
    sim::VirtualLink* link = nullptr;
    // Set before makeForm: every write of the component is kept in writes.
    bool recordWrites = false;
    std::vector<std::vector<uint8_t>> writes;

    void makeForm(sim::UnitConfig config = {})
    {
        form.reset();
        auto virtualLink = std::make_unique<sim::VirtualLink>(std::move(config));
        link = virtualLink.get();
        std::unique_ptr<serial::SerialBackend> backend = std::move(virtualLink);
        if (recordWrites)
            backend = std::make_unique<WriteRecorder>(std::move(backend), writes);
        makeJob(std::move(backend), "/dev/sim");
        jobs = {};
        form->setJobObserver(&jobs);
        form->FormActivate();
    }

    // One tick. The line moves in steps of lineStepUs, so that with small
    // steps replies arrive between ticks, as on a real line.
    void tick(int64_t lineStepUs = SequencerTickUs)
    {
        clock.now = std::fmod(clock.now + SequencerTickSeconds, 86400.0);
        for (int64_t moved = 0; moved < SequencerTickUs; moved += lineStepUs)
            link->advance(std::min<int64_t>(lineStepUs, SequencerTickUs - moved));
        form->Timer1Timer();
    }
    // Ticks until the job reaches step; false if it has not after maxTicks.
    bool runUntilStep(int16_t step, int maxTicks = 200'000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (form->job().SeqState == step)
                return true;
            tick();
        }
        return form->job().SeqState == step;
    }

    // Ticks until the job goes idle; false if it is still running after
    // maxTicks.
    bool runUntilIdle(int maxTicks = 200'000, int64_t lineStepUs = SequencerTickUs)
    {
        for (int i = 0; i < maxTicks; ++i) {
            tick(lineStepUs);
            if (form->job().SeqState == 0)
                return true;
        }
        return false;
    }

    // An upload record file of `records` blocks of patterned data, with the
    // data blocks `stride` blocks apart; returns its path.
    std::string makeRecordFile(const std::string& name, int records, int stride = 1)
    {
        firmware::ImageFile image = firmware::CreateImageFile(home.file(name + ".BIN"), firmware::SoftwareBlockCount);
        std::vector<uint8_t> block(128);
        for (int r = 0; r < records; ++r) {
            for (int i = 0; i < 128; ++i)
                block[static_cast<std::size_t>(i)] = static_cast<uint8_t>((r * 7 + i * 13) & 0x7F);
            image.write(static_cast<uint32_t>(r * stride * 128), block);
        }
        firmware::MakeUploadRecordFile(image, home.file(name + ".TUF"));
        return home.file(name + ".TUF");
    }

    // Software Upload, the port opened, the file chosen, Start Upload.
    void startUpload(const std::string& file, const std::string& baud = "38400")
    {
        form->View.BaudRateBox.setText(baud);
        pressButton(*form, "Btn2Upload");
        ASSERT_TRUE(runUntilIdle(100));
        ASSERT_TRUE(form->View.BtnChooseFile.showing()) << form->View.Label12.caption();
        ui.nextFile = file;
        pressButton(*form, "BtnChooseFile");
        ASSERT_TRUE(runUntilIdle(1000));
        ASSERT_TRUE(form->View.BtnStartRun.showing()) << form->View.Label12.caption();
        pressButton(*form, "BtnStartRun");
    }

    std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // The unit's memory holds every record of the file at its address.
    void expectMemoryHoldsRecords(const std::string& tufPath, const sim::FlashMemory& memory)
    {
        std::vector<uint8_t> bytes = fileBytes(tufPath);
        for (std::size_t at = 0; at + 135 <= bytes.size(); at += 135) {
            std::size_t address = std::stoul(
                std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 6), nullptr,
                16);
            for (std::size_t i = 0; i < 128; ++i)
                ASSERT_EQ(memory.at(address + i), bytes[at + 6 + i]) << "address " << address + i;
        }
    }

    const std::vector<std::string>& history() const { return form->View.FUpHist.lines(); }
};
