#pragma once
// The text of several jobs at once on one stream. On a terminal each port
// keeps a progress row at the bottom, redrawn in place, and finished lines
// scroll above the rows; otherwise every line is prefixed with its port.

#include "cli/CliOutput.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class StationBoard {
public:
    StationBoard(std::ostream& out, bool terminal, int columns);
    ~StationBoard();
    StationBoard(const StationBoard&) = delete;
    StationBoard& operator=(const StationBoard&) = delete;

    // The output of the port shown as label; lives as long as the board.
    CliOutput& addPort(const std::string& label);
    // Width left for a port's progress after its prefix.
    int columnsFor(const std::string& label) const;
    // A line that belongs to no port (or is already prefixed), on stream,
    // which may be the terminal's other stream.
    void message(std::ostream& stream, const std::string& text);
    // The rows go; what is printed from now on just follows.
    void close();

private:
    class PortOutput;
    void portLine(std::size_t row, const std::string& text);
    void portProgress(std::size_t row, const std::string& text);
    void liftRows();
    void drawRows();
    std::string fitted(const std::string& text) const;

    std::ostream& out;
    bool terminal;
    int columns;
    std::vector<std::string> labels;
    std::vector<std::string> rows;
    std::vector<bool> hasProgress;
    std::vector<std::unique_ptr<PortOutput>> outputs;
    // Rows on the screen above the cursor.
    std::size_t drawn = 0;
    bool closed = false;
};
