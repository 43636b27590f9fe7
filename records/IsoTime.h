#pragma once
// The journal's times (ISO 8601 with an offset, as "2026-12-13T09:14:02+01:00"
// or "...Z") as seconds since 1970 UTC.

#include <optional>
#include <string>

namespace records {

// Nothing for a text that is no such time. A date alone is its midnight UTC.
std::optional<double> isoSeconds(const std::string& text);

} // namespace records
