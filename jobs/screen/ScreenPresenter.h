#pragma once
// Draws the window's screens from what a job tells: its text, scenes, verdict
// and the progress of its records become the colours, fonts, buttons and
// gauge of the view. The jobs themselves name no control.

#include "jobs/JobEvents.h"

class Control;
class ViewModel;

class ScreenPresenter : public JobObserver {
public:
    explicit ScreenPresenter(ViewModel& view) : view(view) {}

    void jobText(const JobText& text) override;
    void jobScene(const JobScene& scene) override;
    void jobVerdict(JobVerdict verdict) override;
    void jobProgress(const JobProgress& progress) override;
    void jobEnded(const JobResult&) override {}

private:
    Control& lineOf(TextScreen screen, TextRole role);

    ViewModel& view;
};
