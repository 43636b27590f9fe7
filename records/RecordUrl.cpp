#include "records/RecordUrl.h"

namespace records {

std::string refusedUrl(const std::string& url)
{
    static const std::string refused =
        "the URL holds a password; give the password through ~/.pgpass, a service file or PGPASSWORD instead";
    // postgresql://user:secret@host/... or a password=... keyword.
    const std::size_t scheme = url.find("://");
    if (scheme != std::string::npos) {
        const std::size_t at = url.find('@', scheme + 3);
        const std::size_t slash = url.find('/', scheme + 3);
        if (at != std::string::npos && (slash == std::string::npos || at < slash) &&
            url.substr(scheme + 3, at - scheme - 3).find(':') != std::string::npos)
            return refused;
    }
    if (url.find("password=") != std::string::npos)
        return refused;
    return {};
}

} // namespace records
