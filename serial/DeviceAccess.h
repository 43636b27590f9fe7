#pragma once
// Why the system refused or lost a device: the group whose members may use
// it, the words for a port another program holds, and for a device that is
// gone.

#include <string>

namespace serial {

// The group that may read and write device when the system refuses this
// user for not being in it; empty when that is not the reason (the device
// is usable, locked by another program, or belongs to the root group).
std::string groupThatMayUse(const std::string& device);

// Why a port would not open when another program holds it, with what to do:
// the users' most common trouble with a port.
std::string portInUseReason(const std::string& device);

// Why a port was lost or did not open, as the user is told: lost, the
// system's words, except that a device no longer there is told as such.
std::string lostDeviceReason(const std::string& device, const std::string& lost);

} // namespace serial
