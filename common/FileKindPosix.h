#pragma once
// The kind of a name from its stat(2) mode. POSIX only.

#include "common/SafeFile.h"

#include <sys/types.h>

namespace common {

FileKind fileKindOfMode(mode_t mode);

} // namespace common
