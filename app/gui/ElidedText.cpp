#include "app/gui/ElidedText.h"

QString elideWithin(const QString& text, const QString& part, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype at = part.isEmpty() ? -1 : text.indexOf(part);
    if (at >= 0) {
        const QString before = text.left(at);
        const QString after = text.mid(at + part.size());
        // The parts measured apart differ by kerning from the line: the
        // room narrows by what the line still overshoots.
        int room = width - metrics.horizontalAdvance(before + after);
        while (room > 0) {
            const QString shortened = metrics.elidedText(part, Qt::ElideMiddle, room);
            if (shortened.isEmpty())
                break;
            const QString line = before + shortened + after;
            const int over = metrics.horizontalAdvance(line) - width;
            if (over <= 0)
                return line;
            room -= over;
        }
        // Not even the words around the path fit: the end, which says what
        // went wrong, is kept.
        return metrics.elidedText(before + QChar(0x2026) + after, Qt::ElideLeft, width);
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}
