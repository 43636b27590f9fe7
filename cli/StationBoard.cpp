/*
 * Shows several ports' output on one stream. On a terminal each port owns a row that is redrawn in
 * place below the text that scrolls; otherwise each line just gets its port's prefix. A port's
 * PortOutput passes its row to portLine or portProgress. message lifts the rows, prints, and draws
 * them back. drawn must equal the rows on screen, since lifting moves the cursor up by that count.
 */
#include "cli/StationBoard.h"

// Bound to one row index for life; endProgress does nothing, because the row keeps its last text.
class StationBoard::PortOutput : public CliOutput {
public:
    PortOutput(StationBoard& board, std::size_t row) : board(board), row(row) {}
    void line(const std::string& text) override { board.portLine(row, text); }
    void progress(const std::string& text) override { board.portProgress(row, text); }
    void endProgress() override {}

private:
    StationBoard& board;
    std::size_t row;
};

StationBoard::StationBoard(std::ostream& out, bool terminal, int columns)
    : out(out), terminal(terminal), columns(columns)
{
}

StationBoard::~StationBoard() = default;

CliOutput& StationBoard::addPort(const std::string& label)
{
    labels.push_back("[" + label + "] ");
    rows.emplace_back();
    hasProgress.push_back(false);
    // The new row's index also indexes labels and hasProgress, which grow with it.
    outputs.push_back(std::make_unique<PortOutput>(*this, rows.size() - 1));
    return *outputs.back();
}

int StationBoard::columnsFor(const std::string& label) const
{
    // The 3 is the brackets and space that addPort adds: 80 columns and label ttyUSB0 leave 70.
    return columns - static_cast<int>(label.size()) - 3;
}

void StationBoard::message(std::ostream& stream, const std::string& text)
{
    liftRows();
    stream << text << "\n";
    stream.flush();
    drawRows();
}

void StationBoard::close()
{
    liftRows();
    closed = true;
}

void StationBoard::portLine(std::size_t row, const std::string& text)
{
    // Once a port has shown progress, its row keeps that text rather than the finished line.
    if (!hasProgress[row])
        rows[row] = text;
    message(out, labels[row] + text);
}

void StationBoard::portProgress(std::size_t row, const std::string& text)
{
    rows[row] = text;
    hasProgress[row] = true;
    if (!terminal || closed) {
        message(out, labels[row] + text);
        return;
    }
    // Nothing drawn yet, or a port added since the last draw, changes the count, so every row is
    // drawn afresh.
    if (drawn != rows.size()) {
        liftRows();
        drawRows();
        return;
    }
    // Only this row: up to it, redraw, and back down below the rows.
    const std::size_t up = drawn - row;
    out << "\x1b[" << up << "A\r" << fitted(labels[row] + text) << "\x1b[K\x1b[" << up << "B\r";
    out.flush();
}

void StationBoard::liftRows()
{
    if (!terminal || drawn == 0)
        return;
    out << "\x1b[" << drawn << "A\r\x1b[J";
    out.flush();
    drawn = 0;
}

void StationBoard::drawRows()
{
    if (!terminal || closed)
        return;
    for (std::size_t i = 0; i < rows.size(); ++i)
        out << fitted(labels[i] + rows[i]) << "\x1b[K\n";
    out.flush();
    drawn = rows.size();
}

std::string StationBoard::fitted(const std::string& text) const
{
    // One column short of the width, so that the terminal never wraps a row
    // and the count of rows to go back up stays true.
    const auto width = static_cast<std::size_t>(columns > 1 ? columns - 1 : 1);
    return text.size() > width ? text.substr(0, width) : text;
}
