/*
 * Reads the wall clock through Qt. timeOfDay gives seconds since midnight with a millisecond
 * fraction. longTimeText passes the current hour, minute and second, together with the system
 * locale's long time format and its am/pm texts, to formatLongTime. formatLongTime takes only
 * three hints from that format: 12-hour or not, leading zero or not, and the separator.
 */
#include "app/SystemClock.h"

#include <QLocale>
#include <QTime>

#include <cstdio>

double SystemClock::timeOfDay()
{
    QTime now = QTime::currentTime();
    // E.g. 13:05:30.250 gives 47130.25.
    return now.msecsSinceStartOfDay() / 1000.0;
}

std::string SystemClock::longTimeText()
{
    QLocale locale = QLocale::system();
    QTime now = QTime::currentTime();
    return formatLongTime(now.hour(), now.minute(), now.second(),
                          locale.timeFormat(QLocale::LongFormat).toStdString(), locale.amText().toStdString(),
                          locale.pmText().toStdString());
}

std::string formatLongTime(int hour, int minute, int second, const std::string& format, const std::string& amText,
                           const std::string& pmText)
{
    // An 'a' or 'A' anywhere in the format selects the 12-hour clock; "hh" or "HH" gives the hour
    // two digits.
    bool twelveHour = format.find('a') != std::string::npos || format.find('A') != std::string::npos;
    bool leadingZero = format.find("hh") != std::string::npos || format.find("HH") != std::string::npos;
    int shown = hour;
    if (twelveHour) {
        // E.g. hour 0 shows as 12 followed by amText; hour 13 shows as 1 followed by pmText.
        shown = hour % 12;
        if (shown == 0)
            shown = 12;
    }
    // The locale's own separator stands between hours, minutes and seconds.
    char separator = ':';
    // The character right after the run of hour letters is the separator, e.g. '.' in "HH.mm.ss".
    // Where the minutes follow directly, or the format ends there, ':' stays.
    if (auto hour = format.find_first_of("hH"); hour != std::string::npos) {
        auto after = format.find_first_not_of("hH", hour);
        if (after != std::string::npos && format[after] != 'm')
            separator = format[after];
    }
    char text[64];
    std::snprintf(text, sizeof text, leadingZero ? "%02d%c%02d%c%02d" : "%d%c%02d%c%02d", shown, separator, minute,
                  separator, second);
    std::string result = text;
    if (twelveHour)
        result += " " + (hour < 12 ? amText : pmText);
    return result;
}
