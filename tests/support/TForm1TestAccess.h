#pragma once
// Lets a test put the job into a state that no handler makes on its own
// (a half-read reply, a chosen memo line); the front ends have no such door.

#include "jobs/TForm1.h"

#include <cstdint>
#include <string>
#include <vector>

struct TForm1TestAccess {
    static TForm1::JobState& job(TForm1& form) { return form.jobState; }
    static TForm1::ExchangeState& exchange(TForm1& form) { return form.exchangeState; }
    static TForm1::PreparationState& preparation(TForm1& form) { return form.prepState; }
    static TForm1::FactoryState& factory(TForm1& form) { return form.factoryState; }
    static TForm1::UploadState& upload(TForm1& form) { return form.uploadState; }
    static bool sendBootstrapHex(TForm1& form, const std::string& text) { return form.sendBootstrapHex(text); }
    static std::vector<int16_t> stepNumbers()
    {
        std::vector<int16_t> numbers;
        for (const auto& entry : TForm1::stepTable())
            numbers.push_back(entry.number);
        return numbers;
    }
};
