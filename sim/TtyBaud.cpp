// Kept apart: the kernel's termios2 clashes with the C library's termios.
#include "sim/TtyBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

uint32_t ttyOutputBaud(int fd)
{
    // termios2 carries the rate as a number, also for rates set as B38400.
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return settings.c_ospeed;
}

} // namespace sim
