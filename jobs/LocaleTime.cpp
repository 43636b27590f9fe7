#include "jobs/LocaleTime.h"


std::string patternOfTimeFormat(const std::string& strftimeFormat)
{
    std::string pattern;
    for (std::size_t at = 0; at < strftimeFormat.size(); ++at) {
        const char c = strftimeFormat[at];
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
