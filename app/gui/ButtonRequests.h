#pragma once
// What each of the window's buttons asks of the job object, with what the
// window's boxes hold. Kept free of Qt so that tests press the buttons as the
// window does.

#include <string_view>

class JobControls;

// False for a name that is no button of the main window.
bool pressButton(JobControls& core, std::string_view button);
