#pragma once
// The id that pairs a unit's lines in the job log, and keeps a record one
// record wherever it is collected.

#include <string>

// A random (version 4) UUID in its usual lower-case text form.
std::string NewRecordId();
