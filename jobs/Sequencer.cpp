// The tick: each part's steps in the sequencer's table, the step under way
// run, and a fault of a step ending the job it happened in.

#include "jobs/JobControls.h"

#include "jobs/sequencer/StepsOf.h"

void JobControls::addSteps()
{
    bindSteps(sequencer, ports, PortOpening::steps());
    bindRunSteps<FirmwarePreparation>(
        sequencer, [this] { return run && run->preparation ? &*run->preparation : nullptr; },
        FirmwarePreparation::steps());
    bindRunSteps<BootBlockUpload>(
        sequencer, [this] { return run && run->upload ? &*run->upload : nullptr; }, BootBlockUpload::steps());
    bindRunSteps<BootstrapLoaderJob>(
        sequencer, [this] { return run && run->factory ? &*run->factory : nullptr; }, BootstrapLoaderJob::steps());
}

void JobControls::Timer1Timer()
{
    // An error box that a step shows runs the window's event loop, and the
    // timer with it: the step under way finishes before another one runs.
    if (!sequencer.enabled() || sequencer.busy())
        return;
    StepSequencer::Busy busy(sequencer);
    Serial1.pollNotifications();
    if (CaptureEnabled())
        CaptureLine(std::to_string(sequencer.current()), "[pn]");
    guardedStep([this] { runStep(sequencer.current()); });
    context.lockTransferSetting();
}

void JobControls::guardedStep(const std::function<void()>& step)
{
    // A fault of this program ends the job it happened in, never the
    // program and never silently.
    const int16_t number = sequencer.current();
    std::string fault;
    try {
        step();
        context.reportCaptureFailure();
        return;
    } catch (const std::exception& e) {
        fault = std::string(": ") + e.what();
    } catch (...) {
    }
    discardUnfinished(); // half made by this job
    context.reportCaptureFailure();
    context.failJob(JobEnd::ProgramError, "Program error in step " + std::to_string(number) + fault);
}

void JobControls::runStep(int16_t step)
{
    if (step == 0)
        return;
    const StepSequencer::Step* entry = sequencer.find(step);
    if (!entry) {
        const std::string message = "Step " + std::to_string(step) + " is not a step of this program";
        context.failJob(JobEnd::ProgramError, message);
        return;
    }
    if (entry->talksToUnit && !Serial1.Active()) {
        portLost();
        return;
    }
    entry->run();
}

JobControls::UnitStage JobControls::unitStage() const
{
    if (!sequencer.talkingToUnit())
        return UnitStage::Idle;
    // The bootstrap loader's steps load only memory; a unit asked what it
    // holds before its upload has not been touched.
    if (!BootBlockUpload::ownsStep(sequencer.current()) || (run && run->upload && run->upload->askingFirst()))
        return UnitStage::NotWritten;
    switch (BootBlockUpload::stageAt(sequencer.current())) {
    case BootBlockUpload::Stage::NotWritten: return UnitStage::NotWritten;
    case BootBlockUpload::Stage::Writing: return UnitStage::Writing;
    case BootBlockUpload::Stage::Written: return UnitStage::Written;
    }
    return UnitStage::Writing;
}
