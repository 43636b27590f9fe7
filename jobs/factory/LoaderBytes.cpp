/*
 * Joins the six Loader 2 texts and turns each pair of hex digits into one byte, in order; a lone
 * digit left at the end of a text is ignored.
 */
#include "jobs/factory/TargetImages.h"
#include "common/HexDigits.h"

namespace bootstrap {

std::vector<uint8_t> Loader2Bytes()
{
    std::vector<uint8_t> bytes;
    for (const std::string& text : Loader2Texts())
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(common::hexByteValue(text.data() + i)));
    return bytes;
}

} // namespace bootstrap
