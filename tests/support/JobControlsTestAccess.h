#pragma once
// Lets a test put the job into a state that no handler makes on its own
// (a half-read reply, a chosen memo line); the front ends have no such door.

#include "jobs/JobControls.h"

#include <cstdint>
#include <string>
#include <vector>

struct JobControlsTestAccess {
    static void setStep(JobControls& form, int16_t step) { form.sequencer.go(step); }
    static UnitLink& link(JobControls& form) { return form.link; }
    // What an operation works with, for running one alone.
    static JobContext& context(JobControls& form) { return form.context; }
    // The run under way, made when there is none.
    static JobControls::Run& run(JobControls& form) { return form.run ? *form.run : form.run.emplace(); }
    static BootBlockUpload& upload(JobControls& form) { return *run(form).upload; }
    // The file of the run's preparation, not yet prepared.
    static void setInputFile(JobControls& form, const std::string& name)
    {
        run(form).preparation.emplace(form.context, name, "", false, form.settings.baud,
                                      [](std::shared_ptr<const PreparedUpload>) {});
    }
    // The port opened for the factory job at its rate, as its start does.
    static void openPortForFactory(JobControls& form, uint16_t baud)
    {
        form.context.screen = TextScreen::Factory;
        form.ports.start(baud, {541, 9}, form.View.CommPortBox.text(), form.View.BaudRateBox.text());
    }
    static std::vector<int16_t> stepNumbers(JobControls& form) { return form.sequencer.numbers(); }
    static const StepSequencer& sequencer(JobControls& form) { return form.sequencer; }
};
