/*
 * Turns the locale's long time format into a fixed hour, minute and second stamp. The format is
 * scanned once for its first hour letter and for any day-half letter outside quotes. From these it
 * takes the leading zero, the 12- or 24-hour clock and the separator; SystemClock passes the
 * system locale and the current time.
 */
#include "app/gui/SystemClock.h"

QString longTimeText(const QLocale& locale, const QTime& time)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    bool inQuote = false;
    qsizetype hourAt = -1;
    bool dayHalf = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        QChar c = format[i];
        // Quoted text in a Qt format is literal, so hour or day-half letters inside quotes are
        // ignored.
        if (c == '\'')
            inQuote = !inQuote;
        else if (inQuote)
            continue;
        else if ((c == 'h' || c == 'H') && hourAt < 0)
            hourAt = i;
        else if (c == 'a' || c == 'A')
            dayHalf = true;
    }
    // With no hour letter found, the stamp falls back to a 24-hour hour without a leading zero and
    // ':' as separator.
    QChar hourChar = hourAt >= 0 ? format[hourAt] : QChar('H');
    bool leadingZero = hourAt >= 0 && hourAt + 1 < format.size() && format[hourAt + 1] == hourChar;
    // 'H' is the 24-hour clock even next to a designator.
    bool twelveHour = dayHalf && hourChar == 'h';

    QChar separator = ':';
    // The separator is the character just after the hour field. For "hh:mm:ss AP", hourAt is 0 and
    // leadingZero is true, so after is 2 and the separator is ':'.
    qsizetype after = hourAt < 0 ? -1 : hourAt + (leadingZero ? 2 : 1);
    if (after >= 0 && after < format.size() && !format[after].isLetterOrNumber() && format[after] != '\'' &&
        !format[after].isSpace())
        separator = format[after];

    int hour = time.hour();
    if (twelveHour)
        hour = hour % 12 == 0 ? 12 : hour % 12;
    QString text = leadingZero ? QStringLiteral("%1").arg(hour, 2, 10, QChar('0')) : QString::number(hour);
    text += separator + QStringLiteral("%1").arg(time.minute(), 2, 10, QChar('0'));
    text += separator + QStringLiteral("%1").arg(time.second(), 2, 10, QChar('0'));
    if (twelveHour)
        text += ' ' + (time.hour() < 12 ? locale.amText() : locale.pmText());
    return text;
}

double SystemClock::timeOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

std::string SystemClock::longTimeText() { return ::longTimeText(QLocale::system(), QTime::currentTime()).toStdString(); }
