#pragma once
// The Loader 2 that the simulated chip expects unless told otherwise: the
// program's own, read from its data file when the simulator is built.

#include <cstdint>
#include <vector>

namespace sim {

std::vector<uint8_t> DefaultLoader2();

} // namespace sim
