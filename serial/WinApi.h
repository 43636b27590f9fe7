#pragma once
// <windows.h> for the serial layer's Windows files. It defines the Windows
// 3.1 comm error codes (IE_BADID, ...) as macros, which would replace the
// component's own names of them (serial::IE_BADID); they go again here.

#include <windows.h>

#undef IE_BADID
#undef IE_OPEN
#undef IE_NOPEN
#undef IE_MEMORY
#undef IE_DEFAULT
#undef IE_HARDWARE
#undef IE_BYTESIZE
#undef IE_BAUDRATE
