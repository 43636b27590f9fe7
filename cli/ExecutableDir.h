#pragma once
// The folder of the running program, as the system tells it.

#include <string>

// Empty where the system does not tell it.
std::string executableDir();
