#include "app/gui/FittedLabel.h"

#include <QFontMetrics>

#include <cstdlib>

namespace {

// The words broken at the space nearest their middle; as they are when
// there is none.
QString twoLines(const QString& words)
{
    const qsizetype middle = words.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = words.indexOf(' '); i >= 0; i = words.indexOf(' ', i + 1)) {
        if (best < 0 || std::abs(i - middle) < std::abs(best - middle))
            best = i;
    }
    if (best < 0)
        return words;
    return words.left(best) + '\n' + words.mid(best + 1);
}

} // namespace

FittedLabel::FittedLabel(int largestPixels, int smallestPixels, QWidget* parent)
    : QLabel(parent), largest(largestPixels), smallest(smallestPixels)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setMinimumHeight(largest + 12);
    // The room comes from the layout; the font follows it, not the other way.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void FittedLabel::setWords(const QString& words)
{
    if (words == shown)
        return;
    shown = words;
    setAccessibleName(words);
    fit();
}

void FittedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

int FittedLabel::largestFitting(const QString& lines, const QSize& room) const
{
    QFont font = this->font();
    for (int pixels = largest; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        const QSize needed = QFontMetrics(font).boundingRect(QRect(QPoint(), room), Qt::AlignCenter, lines).size();
        if (needed.width() <= room.width() && needed.height() <= room.height())
            return pixels;
    }
    return 0;
}

void FittedLabel::fit()
{
    // A little air at the sides of the coloured field.
    const QSize room = contentsRect().size() - QSize(24, 4);
    const QString broken = twoLines(shown);
    const int one = largestFitting(shown, room);
    const int two = broken == shown ? 0 : largestFitting(broken, room);
    // Two lines only where they let the words be a quarter larger: one
    // line reads more calmly.
    const bool split = two > 0 && (one == 0 || two * 4 >= one * 5);
    QFont font = this->font();
    if (one > 0 || two > 0) {
        font.setPixelSize(split ? two : one);
        setFont(font);
        setText(split ? broken : shown);
        return;
    }
    // Too small a room for any size: cut at the sides rather than at the
    // top and bottom.
    font.setPixelSize(smallest);
    setFont(font);
    const bool twoFit =
        QFontMetrics(font).boundingRect(QRect(QPoint(), room), Qt::AlignCenter, broken).height() <= room.height();
    setText(twoFit ? broken : shown);
}
