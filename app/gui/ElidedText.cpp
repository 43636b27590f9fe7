#include "app/gui/ElidedText.h"

QString elideWithin(const QString& text, const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype at = path.isEmpty() ? -1 : text.indexOf(path);
    if (at >= 0) {
        const QString before = text.left(at);
        const QString after = text.mid(at + path.size());
        // Measured apart, the pieces differ by kerning from the line: the
        // room narrows by what the line still overshoots.
        int room = width - metrics.horizontalAdvance(before + after);
        while (room > 0) {
            const QString shortened = metrics.elidedText(path, Qt::ElideMiddle, room);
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

QString wrapInTwoLines(const QString& text, const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    qsizetype lineEnd = -1;
    for (qsizetype space = text.indexOf(' '); space > 0; space = text.indexOf(' ', space + 1)) {
        if (metrics.horizontalAdvance(text.left(space)) > width)
            break;
        lineEnd = space;
    }
    if (lineEnd < 0)
        return elideWithin(text, path, metrics, width);
    return text.left(lineEnd) + "\n" + elideWithin(text.mid(lineEnd + 1), path, metrics, width);
}
