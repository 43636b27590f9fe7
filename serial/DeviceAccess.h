#pragma once
// Why the system refused a device: the group whose members may use it.

#include <string>

namespace serial {

// The group that may read and write device when the system refuses this
// user for not being in it; empty when that is not the reason (the device
// is usable, locked by another program, or belongs to the root group).
std::string groupThatMayUse(const std::string& device);

} // namespace serial
