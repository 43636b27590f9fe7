/*
 * Checks how formatLongTime renders a clock time, and how two converters turn a C library strftime
 * format or a Windows locale format into the same pattern language. The converter tests feed each
 * converted pattern back into formatLongTime, so a case passes only when the conversion and the
 * rendering agree. "AM" and "PM" are passed in as the day-half texts.
 */
#include "jobs/LocaleTime.h"
#include "jobs/SystemClock.h"

#include <gtest/gtest.h>

namespace {

TEST(LongTimeText, FollowsTheLocaleClock)
{
    struct Case {
        int hour;
        const char* format;
        const char* text;
    };
    // Hour 0 in a 12-hour pattern shows as 12 AM; "h" drops the leading zero that "hh" and "HH"
    // keep; a lone "t" adds nothing to the text in these expectations.
    for (Case c : {Case{14, "h:mm:ss AP", "2:05:07 PM"}, Case{0, "h:mm:ss AP", "12:05:07 AM"},
                   Case{9, "hh:mm:ss AP", "09:05:07 AM"}, Case{14, "HH:mm:ss", "14:05:07"},
                   Case{9, "HH:mm:ss t", "09:05:07"}, Case{9, "H.mm.ss", "9.05.07"},
                   // Separators of several bytes stay whole.
                   Case{9, "H時mm分ss秒 t", "9時05時07"}, Case{14, "AP h시 m분 s초 t", "2시 05시 07 PM"}}) {
        // Minute 5 and second 7 stay fixed, so only the hour and the pattern vary from case to
        // case.
        EXPECT_EQ(formatLongTime(c.hour, 5, 7, c.format, "AM", "PM"), c.text) << c.format;
    }
}

// The C library's time formats, read as the long time's pattern.
TEST(LongTimeText, ReadsTheLocalesTimeFormat)
{
    struct Case {
        const char* strftimeFormat;
        const char* pattern;
        int hour;
        const char* text;
    };
    // In the %l case, dropping %Z leaves its preceding space as a trailing space in the pattern.
    for (Case c : {Case{"%H:%M:%S", "HH:mm:ss", 9, "09:05:07"}, Case{"%r", "hh:mm:ss AP", 14, "02:05:07 PM"},
                   Case{"%l:%M:%S %p %Z", "h:mm:ss AP ", 0, "12:05:07 AM"}, Case{"%T", "HH:mm:ss", 23, "23:05:07"},
                   Case{"%H時%M分%S秒", "HH時mm分ss秒", 9, "09時05時07"}, Case{"%k.%M.%S", "H.mm.ss", 9, "9.05.07"}}) {
        EXPECT_EQ(patternOfTimeFormat(c.strftimeFormat), c.pattern) << c.strftimeFormat;
        EXPECT_EQ(formatLongTime(c.hour, 5, 7, patternOfTimeFormat(c.strftimeFormat), "AM", "PM"), c.text)
            << c.strftimeFormat;
    }
}

// A Windows locale's time formats, where "tt" is the AM/PM text.
TEST(LongTimeText, ReadsAWindowsLocalesTimeFormat)
{
    struct Case {
        const char* localeInfoFormat;
        const char* pattern;
        int hour;
        const char* text;
    };
    for (Case c :
         {Case{"HH:mm:ss", "HH:mm:ss", 9, "09:05:07"}, Case{"h:mm:ss tt", "h:mm:ss AP", 14, "2:05:07 PM"},
          Case{"tt h:mm:ss", "AP h:mm:ss", 0, "12:05:07 AM"}, Case{"hh:mm:ss t", "hh:mm:ss AP", 9, "09:05:07 AM"},
          Case{"H' h 'mm", "H' h 'mm", 9, "9 h 05 h 07"}, Case{"HH'ht'mm", "HH'ht'mm", 9, "09ht05ht07"}}) {
        // Quoted literal text such as ' h ' passes through unchanged, and both "tt" and "t" become
        // AP.
        EXPECT_EQ(patternOfLocaleInfoFormat(c.localeInfoFormat), c.pattern) << c.localeInfoFormat;
        EXPECT_EQ(formatLongTime(c.hour, 5, 7, patternOfLocaleInfoFormat(c.localeInfoFormat), "AM", "PM"), c.text)
            << c.localeInfoFormat;
    }
}

} // namespace
