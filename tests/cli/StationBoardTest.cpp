// What several ports' text looks like on a terminal and in a log.

#include "cli/StationBoard.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The screen a terminal shows for the bytes: enough of one to follow the
// cursor moves and erasures the board uses. Line feeds start a new line at
// its first column, as a terminal's output processing makes them.
std::vector<std::string> screenOf(const std::string& bytes)
{
    // Row 0 exists before any byte is written; rows left empty at the end are dropped further
    // down.
    std::vector<std::string> screen(1);
    std::size_t row = 0, col = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // A control sequence is ESC, '[', optional digits, then a final letter; only A, B, J and K
        // are followed. For "\x1b[3A" the digits are "3", so n is 3 and the cursor moves up three
        // rows.
        if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = bytes.find_first_of("ABJK", i + 2);
            const std::string digits = bytes.substr(i + 2, end - i - 2);
            // No digits count as one, so "\x1b[A" moves up a single row.
            const std::size_t n = digits.empty() ? 1 : std::stoul(digits);
            switch (bytes[end]) {
            // Moving up stops at the top: from row 1, "\x1b[3A" leaves the cursor on row 0.
            case 'A': row = n > row ? 0 : row - n; break;
            case 'B': row += n; break;
            // Erase to end of line: the row is cut at the cursor's column, and the column itself
            // stays where it is.
            case 'K': screen[row].resize(std::min(screen[row].size(), col)); break;
            // Erase to end of screen: the rest of this row goes, and so does every row below it.
            case 'J':
                screen[row].resize(std::min(screen[row].size(), col));
                screen.resize(row + 1);
                break;
            }
            // Skip to the final letter; the loop's increment steps past it.
            i = end;
        } else if (c == '\n') {
            ++row;
            col = 0;
        } else if (c == '\r') {
            // A carriage return only goes back to column 0, so later text overwrites the row and
            // any longer tail stays unless an erase follows.
            col = 0;
        } else {
            // Writing past a row's end pads it with spaces, as happens after the cursor moves into
            // a shorter row.
            if (screen[row].size() <= col)
                screen[row].resize(col + 1, ' ');
            screen[row][col++] = c;
        }
        // A line feed or a downward move can reach a row not yet made; it is added so the next
        // write has a row to land on.
        if (screen.size() <= row)
            screen.resize(row + 1);
    }
    // Drops the empty row the cursor rests on after a final line feed, so the expected screens
    // list only rows with text.
    while (!screen.empty() && screen.back().empty())
        screen.pop_back();
    return screen;
}

TEST(StationBoard, RowsStayBelowTheLinesOnATerminal)
{
    std::ostringstream out;
    // A terminal 40 columns wide: the last progress row below is cut to fit that width.
    StationBoard board(out, true, 40);
    CliOutput& a = board.addPort("ttyUSB0");
    CliOutput& b = board.addPort("ttyUSB1");
    a.line("Port is open");
    b.line("Port is open");
    a.progress("[#----] 1/10 10%");
    b.progress("[#----] 1/10 10%");
    // Port a's progress row is redrawn in place, while b's row keeps its 1/10 state.
    a.progress("[##---] 2/10 20%  00:08 left");
    // A line from b goes above both progress rows, which are drawn again below it.
    b.line("Timed out waiting for response");
    a.progress("[###--] 3/10 30%  00:07 left, and far too long a row");
    using Screen = std::vector<std::string>;
    // The progress rows keep the order the ports were added in, whichever port wrote last.
    EXPECT_EQ(screenOf(out.str()), (Screen{
                                       "[ttyUSB0] Port is open",
                                       "[ttyUSB1] Port is open",
                                       "[ttyUSB1] Timed out waiting for response",
                                       "[ttyUSB0] [###--] 3/10 30%  00:07 left,",
                                       "[ttyUSB1] [#----] 1/10 10%",
                                   }));
    // Closing clears the progress rows, so the message takes their place on screen.
    board.close();
    board.message(out, "Port  Device");
    EXPECT_EQ(screenOf(out.str()), (Screen{
                                       "[ttyUSB0] Port is open",
                                       "[ttyUSB1] Port is open",
                                       "[ttyUSB1] Timed out waiting for response",
                                       "Port  Device",
                                   }));
}

TEST(StationBoard, EveryLineNamesItsPortWithoutATerminal)
{
    std::ostringstream out;
    // Not a terminal, so every line is written in full with its port's name, one after another.
    StationBoard board(out, false, 80);
    CliOutput& a = board.addPort("ttyUSB0");
    CliOutput& b = board.addPort("ttyUSB1");
    a.line("Sending block 1050 of 2100... 50%");
    b.line("Port is open");
    // Ending a progress that was never shown adds nothing to the output.
    b.endProgress();
    EXPECT_EQ(out.str(), "[ttyUSB0] Sending block 1050 of 2100... 50%\n[ttyUSB1] Port is open\n");
}

} // namespace
