/*
 * Turns C library and Windows time formats into one set of pattern letters, then writes a time of
 * day from such a pattern. Both converters copy every character they do not recognise, so
 * separators and literal text pass through unchanged. formatLongTime reads only three things from
 * a pattern: whether it is 12-hour, whether the hour has a leading zero, and the text between the
 * hour and minute fields.
 */
#include "jobs/LocaleTime.h"

#include <cstdio>

std::string patternOfTimeFormat(const std::string& strftimeFormat)
{
    std::string pattern;
    for (std::size_t at = 0; at < strftimeFormat.size(); ++at) {
        const char c = strftimeFormat[at];
        // A lone trailing '%' is kept as it stands; for example "%H時%M分%S秒" becomes "HH時mm分ss秒".
        if (c != '%' || at + 1 == strftimeFormat.size()) {
            pattern += c;
            continue;
        }
        switch (strftimeFormat[++at]) {
        case 'H': pattern += "HH"; break;
        case 'k': pattern += "H"; break;
        case 'I': pattern += "hh"; break;
        case 'l': pattern += "h"; break;
        case 'M': pattern += "mm"; break;
        case 'S': pattern += "ss"; break;
        case 'p':
        case 'P': pattern += "AP"; break;
        case 'T': pattern += "HH:mm:ss"; break;
        case 'r': pattern += "hh:mm:ss AP"; break;
        case 'R': pattern += "HH:mm"; break;
        case '%': pattern += '%'; break;
        default: break; // a field a long time does not show (the zone)
        }
    }
    return pattern;
}

std::string patternOfLocaleInfoFormat(const std::string& localeInfoFormat)
{
    std::string pattern;
    bool quoted = false;
    for (std::size_t at = 0; at < localeInfoFormat.size(); ++at) {
        const char c = localeInfoFormat[at];
        // The quote mark itself is copied and toggles quoting, so a 't' between quotes stays
        // literal text; for example "tt h:mm:ss" becomes "AP h:mm:ss".
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c != 't') {
            pattern += c;
            continue;
        }
        // "t" and "tt" are the AM/PM text, short or whole: always whole here.
        while (at + 1 < localeInfoFormat.size() && localeInfoFormat[at + 1] == 't')
            ++at;
        pattern += "AP";
    }
    return pattern;
}

std::string formatLongTime(int hour, int minute, int second, const std::string& format, const std::string& amText,
                           const std::string& pmText)
{
    // Any 'a' or 'A', as in AP, means a 12-hour clock; hh or HH means a two-digit hour.
    bool twelveHour = format.find('a') != std::string::npos || format.find('A') != std::string::npos;
    bool leadingZero = format.find("hh") != std::string::npos || format.find("HH") != std::string::npos;
    int shown = hour;
    if (twelveHour) {
        // For example, hour 0 shows as 12 and hour 13 as 1.
        shown = hour % 12;
        if (shown == 0)
            shown = 12;
    }
    // The locale's own separator stands between hours, minutes and seconds:
    // all of it, as it may be several bytes of UTF-8 ("時", "시 ").
    std::string separator = ":";
    if (auto hourField = format.find_first_of("hH"); hourField != std::string::npos) {
        auto after = format.find_first_not_of("hH", hourField);
        auto minutes = format.find('m', hourField);
        // The separator runs from the end of the hour letters to the first 'm' after them, with
        // quotes removed; "H' h 'mm" gives " h ", and it stands before both minutes and seconds.
        if (after != std::string::npos && minutes != std::string::npos && after < minutes) {
            separator = format.substr(after, minutes - after);
            std::erase(separator, '\'');
        }
    }
    char hours[16];
    std::snprintf(hours, sizeof hours, leadingZero ? "%02d" : "%d", shown);
    char minutesText[8];
    char secondsText[8];
    std::snprintf(minutesText, sizeof minutesText, "%02d", minute);
    std::snprintf(secondsText, sizeof secondsText, "%02d", second);
    std::string result = hours + separator + minutesText + separator + secondsText;
    // The AM or PM text goes after the time, following a space, wherever the pattern places it.
    if (twelveHour)
        result += " " + (hour < 12 ? amText : pmText);
    return result;
}
