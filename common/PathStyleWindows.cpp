/*
 * Gives every path function Windows rules: '\' also separates and "C:" names a drive.
 */
#include "common/PathNames.h"

namespace common {

PathStyle platformPathStyle()
{
    return PathStyle::Windows;
}

} // namespace common
