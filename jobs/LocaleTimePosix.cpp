// The locale's time format from the C library (POSIX).

#include "jobs/LocaleTime.h"

#include <langinfo.h>
#include <locale.h>

LocaleTime systemLocaleTime()
{
    LocaleTime time;
    // A locale object of its own: the process's global locale stays as it is.
    locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return time;
    const std::string pattern = patternOfTimeFormat(::nl_langinfo_l(T_FMT, locale));
    if (!pattern.empty())
        time.format = pattern;
    if (const char* am = ::nl_langinfo_l(AM_STR, locale); am && *am)
        time.amText = am;
    if (const char* pm = ::nl_langinfo_l(PM_STR, locale); pm && *pm)
        time.pmText = pm;
    ::freelocale(locale);
    return time;
}
