/*
 * Draws the shift's ten-minute slots as stacked bars, passed at the bottom and failed on top. The
 * bars are scaled so that the busiest slot fills the height. setBars repaints only when some
 * slot's counts have changed, and paintEvent shows the latest slots that fit in the width.
 */
#include "app/gui/ShiftChart.h"

#include <QPainter>

#include <algorithm>

namespace {

// Each slot takes 8 pixels: a 6-pixel bar and a 2-pixel gap.
constexpr int BarWidth = 6;
constexpr int Gap = 2;

} // namespace

ShiftChart::ShiftChart(QWidget* parent) : QWidget(parent)
{
    setObjectName("ShiftChart");
    setToolTip("Passed (green) and failed (red) units per 10 minutes of the shift");
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void ShiftChart::setBars(std::vector<ShiftFigures::Slot> given)
{
    // When every slot holds the same counts, nothing is repainted, so a caller may pass the bars
    // on every render.
    if (given.size() == bars.size() &&
        std::equal(given.begin(), given.end(), bars.begin(),
                   [](const auto& a, const auto& b) { return a.passed == b.passed && a.failed == b.failed; }))
        return;
    bars = std::move(given);
    update();
}

// 24 slots of 8 pixels, plus 4 for the frame, gives 196 by 40.
QSize ShiftChart::sizeHint() const
{
    // Four hours of bars; the latest when the shift is longer.
    return {24 * (BarWidth + Gap) + 4, 40};
}

QSize ShiftChart::minimumSizeHint() const
{
    return {12 * (BarWidth + Gap), 40};
}

void ShiftChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (bars.empty())
        return;
    // Starts at 1, so a shift with no units divides by 1 and draws bars of zero height.
    int most = 1;
    for (const auto& bar : bars)
        most = std::max(most, bar.passed + bar.failed);
    const int room = height() - 4;
    // The latest slots when the shift is longer than the chart is wide.
    const int fit = std::max(1, (width() - 2) / (BarWidth + Gap));
    // With 30 slots and a width that fits 24, drawing starts at slot 6.
    const std::size_t first = bars.size() > static_cast<std::size_t>(fit) ? bars.size() - static_cast<std::size_t>(fit) : 0;
    int x = 2;
    for (std::size_t i = first; i < bars.size(); ++i, x += BarWidth + Gap) {
        // At a height of 40 the room is 36. With most at 10, 5 passed units give 5 × 36 / 10 = 18
        // pixels; integer division rounds down.
        const int passed = bars[i].passed * room / most;
        const int failed = bars[i].failed * room / most;
        const int base = height() - 2;
        painter.fillRect(x, base - passed, BarWidth, passed, QColor("#1e7e34"));
        painter.fillRect(x, base - passed - failed, BarWidth, failed, QColor("#b00020"));
    }
}
