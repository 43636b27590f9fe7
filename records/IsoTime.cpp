/*
 * Turns an ISO 8601 style date or date-time into seconds since 1970-01-01 UTC, or nothing when the
 * text does not fit. A date alone gives its midnight in UTC. A time must carry Z or a numeric
 * offset, may have a fraction, and its offset is taken off the result.
 */
#include "records/IsoTime.h"

#include <cctype>

namespace records {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March so that the leap day falls last. For 1970-01-01: y = 1969, era
    // = 4, yoe = 369, doy = 306 and doe = 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool digits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    // Checks the length before any character is read; on failure value holds nothing useful.
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::optional<double> isoSeconds(const std::string& text)
{
    int year, month, day;
    if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    const double date = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month),
                                                          static_cast<unsigned>(day))) * 86400;
    if (text.size() == 10)
        return date;
    int hour, minute, second;
    if ((text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2, hour) || text[13] != ':' ||
        !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
        return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    // Any number of fraction digits is taken, and a bare "." counts as zero.
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, scale /= 10)
            fraction += (text[at] - '0') * scale;
    }
    double offset = 0;
    // A time with no Z and no offset is refused.
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(text, at + 1, 2, oh))
            return std::nullopt;
        at += 3;
        if (at < text.size() && text[at] == ':')
            ++at;
        // The minutes of the offset may be left out: "+05", "+0530" and "+05:30" are all taken,
        // and "+05:30" takes 19800 seconds off the result.
        if (at < text.size() && digits(text, at, 2, om))
            at += 2;
        offset = sign * (oh * 3600.0 + om * 60.0);
    } else {
        return std::nullopt;
    }
    // Any text left after the zone refuses the whole string.
    if (at != text.size())
        return std::nullopt;
    // "1970-01-01T01:00:00+01:00" gives 0.
    return date + hour * 3600.0 + minute * 60.0 + second + fraction - offset;
}

} // namespace records
