/*
 * Paints the logo with QPainter instead of loading an image. On the left is a chip with pins and
 * an amber bolt; to its right are the word mark, an amber rule and a tag line. Every size is a
 * fraction of the widget's height, and the drawing keeps the aspect ratio of sizeHint. When the
 * widget is wider than that ratio allows, the drawing is centred across it.
 */
#include "app/gui/LogoWidget.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor navy(0x1b, 0x3a, 0x6b);
const QColor amber(0xf2, 0x9a, 0x1f);

// A chip with pins on all sides and a flash across it.
void drawChip(QPainter& p, const QRectF& box)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xd2, 0xe0));
    // The box is square, so the same offsets serve the top and bottom rows and the left and right
    // columns. The pins spread from 20% to 80% of each side. In a 64-px box a pin is about 4.57
    // px, the first starts at about 10.5 and the last at about 48.9.
    const int pins = 4;
    const qreal pin = box.width() / 14;
    for (int i = 0; i < pins; ++i) {
        qreal offset = box.width() * (0.2 + 0.6 * i / (pins - 1)) - pin / 2;
        p.drawRect(QRectF(box.left() + offset, box.top() - pin * 1.6, pin, pin * 1.6));
        p.drawRect(QRectF(box.left() + offset, box.bottom(), pin, pin * 1.6));
        p.drawRect(QRectF(box.left() - pin * 1.6, box.top() + offset, pin * 1.6, pin));
        p.drawRect(QRectF(box.right(), box.top() + offset, pin * 1.6, pin));
    }
    // A diagonal gradient, lighter at the top-left corner.
    QLinearGradient body(box.topLeft(), box.bottomRight());
    body.setColorAt(0, QColor(0x2c, 0x55, 0x96));
    body.setColorAt(1, navy);
    p.setBrush(body);
    p.drawRoundedRect(box, 5, 5);

    // The bolt's corners are fractions of the box, so it scales with it.
    QPainterPath bolt;
    const qreal w = box.width(), h = box.height();
    const qreal x = box.left(), y = box.top();
    bolt.moveTo(x + 0.58 * w, y + 0.12 * h);
    bolt.lineTo(x + 0.28 * w, y + 0.56 * h);
    bolt.lineTo(x + 0.48 * w, y + 0.56 * h);
    bolt.lineTo(x + 0.40 * w, y + 0.88 * h);
    bolt.lineTo(x + 0.72 * w, y + 0.42 * h);
    bolt.lineTo(x + 0.52 * w, y + 0.42 * h);
    bolt.closeSubpath();
    p.setBrush(amber);
    p.drawPath(bolt);
}

} // namespace

LogoWidget::LogoWidget(QWidget* parent) : QWidget(parent)
{
    // Short of room it gives up height, keeping its shape.
    setMinimumSize(sizeHint() / 2);
    // It never grows past 440x96.
    setMaximumSize(sizeHint());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip("Tarnell");
}

void LogoWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal h = height();
    // The drawing width follows the height through the hint's ratio. At height 96 and width 600, w
    // is 440 and the drawing is shifted right by 80.
    const qreal w = std::min<qreal>(width(), h * sizeHint().width() / sizeHint().height());
    p.translate((width() - w) / 2, 0);
    // The chip is square, 0.64 of the height, 16 px from the left and centred vertically (from
    // 0.18h to 0.82h).
    drawChip(p, QRectF(16, h * 0.18, h * 0.64, h * 0.64));

    QFont word("Arial");
    word.setBold(true);
    word.setPixelSize(static_cast<int>(h * 0.52));
    word.setLetterSpacing(QFont::PercentageSpacing, 112);
    p.setFont(word);
    p.setPen(navy);
    // The text starts 26 px after the chip. At height 96 that is about 103.4.
    const qreal textLeft = 16 + h * 0.64 + 26;
    // The word sits at the bottom of the top 70%, just above the rule at 0.71h.
    QRectF wordBox(textLeft, 0, w - textLeft, h * 0.70);
    p.drawText(wordBox, Qt::AlignLeft | Qt::AlignBottom, "TARNELL");

    QFont tag("Arial");
    tag.setPixelSize(static_cast<int>(h * 0.14));
    tag.setLetterSpacing(QFont::PercentageSpacing, 130);
    p.setFont(tag);
    p.setPen(QColor(0x55, 0x5f, 0x6d));
    // The tag line hangs just below the rule, 2 px in from the word mark.
    p.drawText(QRectF(textLeft + 2, h * 0.72, w - textLeft, h * 0.22), Qt::AlignLeft | Qt::AlignTop,
               "FLASH-UPLOAD DEVICES");
    p.setPen(QPen(amber, 3));
    // The rule runs from the text to 12 px short of the drawing's right edge.
    p.drawLine(QPointF(textLeft + 2, h * 0.71), QPointF(w - 12, h * 0.71));
}
