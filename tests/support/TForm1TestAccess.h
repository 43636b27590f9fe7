#pragma once
// Lets a test put the job into a state that no handler makes on its own
// (a half-read reply, a chosen memo line); the front ends have no such door.

#include "jobs/TForm1.h"

struct TForm1TestAccess {
    static TForm1::JobState& job(TForm1& form) { return form.jobState; }
    static TForm1::ExchangeState& exchange(TForm1& form) { return form.exchangeState; }
    static TForm1::PreparationState& preparation(TForm1& form) { return form.prepState; }
    static TForm1::FactoryState& factory(TForm1& form) { return form.factoryState; }
};
