#pragma once
// The program's console on each system: its arguments in UTF-8, its output
// set up, and whether input and output are a terminal.

#include <string>
#include <vector>

struct ConsoleInfo {
    // Output to a terminal that takes the progress line's control sequences;
    // otherwise plain lines.
    bool outputTerminal = false;
    bool inputTerminal = false;
    // The terminal's width; 0 where unknown.
    int columns = 0;
};

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char** argv);
// Sets the console up for the program (signals, code page, control
// sequences) and tells what it is.
ConsoleInfo prepareConsole();
