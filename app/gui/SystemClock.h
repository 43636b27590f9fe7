#pragma once
// The clock of the window program: the local time of day, stamped in the
// layout of the capture file but with the system locale's hour style.

#include "app/Platform.h"

#include <QLocale>
#include <QString>
#include <QTime>

// Hour (leading zero when the locale writes one), minutes, seconds with the
// locale's separator, and the day-half designator on a 12-hour clock.
QString longTimeText(const QLocale& locale, const QTime& time);

class SystemClock : public Clock {
public:
    double timeOfDay() override;
    std::string longTimeText() override;
};
