// The user's time format from the Windows locale settings.

#include "jobs/LocaleTime.h"

#include "common/WindowsText.h"

#include <windows.h>

namespace {

std::string localeText(LCTYPE type)
{
    wchar_t text[128] = {};
    // A result of 0 means the query failed and gives an empty string; the buffer holds 128 wide
    // characters.
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, text, static_cast<int>(std::size(text))) == 0)
        return {};
    return common::utf8Text(text);
}

} // namespace

LocaleTime systemLocaleTime()
{
    LocaleTime time;
    // Each value replaces its default only when it is non-empty, so a failed query keeps the
    // LocaleTime default.
    if (const std::string pattern = patternOfLocaleInfoFormat(localeText(LOCALE_STIMEFORMAT)); !pattern.empty())
        time.format = pattern;
    if (const std::string am = localeText(LOCALE_S1159); !am.empty())
        time.amText = am;
    if (const std::string pm = localeText(LOCALE_S2359); !pm.empty())
        time.pmText = pm;
    return time;
}
