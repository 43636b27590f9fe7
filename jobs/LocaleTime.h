#pragma once
// How the system's locale writes a long time of day, in the pattern letters
// formatLongTime reads (h/hh 12-hour, H/HH 24-hour, mm, ss, AP).

#include <string>

struct LocaleTime {
    std::string format = "HH:mm:ss";
    std::string amText = "AM";
    std::string pmText = "PM";
};

// The locale the user's environment names for times (LC_ALL, LC_TIME, LANG).
LocaleTime systemLocaleTime();

// A C library time format ("%I:%M:%S %p", "%H時%M分%S秒") in those letters.
std::string patternOfTimeFormat(const std::string& strftimeFormat);

// A Windows locale's time format ("h:mm:ss tt", "tt h:mm:ss", "H' h 'mm")
// in those letters.
std::string patternOfLocaleInfoFormat(const std::string& localeInfoFormat);

// hour:mm:ss with the hour's leading zero and the AM/PM part as the
// locale's long time format has them.
std::string formatLongTime(int hour, int minute, int second, const std::string& localeTimeFormat,
                           const std::string& amText, const std::string& pmText);
