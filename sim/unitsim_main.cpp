// unitsim: a simulated unit on a pseudo-terminal, for trying the upload
// utility without a unit.

#include "common/ProgramVersion.h"
#include "sim/DefaultLoader2.h"
#include "sim/UnitServer.h"
#include "sim/UnitsimOptions.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    sim::UnitsimOptions options;
    try {
        options = sim::parseUnitsimOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const sim::UsageError& error) {
        std::cerr << "unitsim: " << error.what() << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << sim::unitsimHelp();
        return 0;
    }
    if (options.version) {
        std::cout << "unitsim " << ProgramVersion << "\n";
        return 0;
    }
    // By default the chip insists on the program's own Loader 2.
    if (options.unit.expectedLoader2.empty())
        options.unit.expectedLoader2 = sim::DefaultLoader2();

    std::string summary;
    try {
        sim::UnitServer server(options, std::cerr);
        server.run();
        summary = server.unit().summaryJson();
    } catch (const std::exception& error) {
        std::cerr << "unitsim: " << error.what() << "\n";
        return 1;
    }
    // The link is gone by now, so whoever reads the summary finds it removed.
    std::cout << summary << std::flush;
    return 0;
}
