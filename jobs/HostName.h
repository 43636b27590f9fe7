#pragma once
// The computer's name, which names a bench in its records unless it is given
// another.

#include <string>

// Empty when the system will not say.
std::string hostName();
