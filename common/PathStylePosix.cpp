/*
 * Gives every path function Posix rules: only '/' separates, and there are no drives.
 */
#include "common/PathNames.h"

namespace common {

PathStyle platformPathStyle()
{
    return PathStyle::Posix;
}

} // namespace common
