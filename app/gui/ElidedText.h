#pragma once
// Text shortened to a width by shortening the device path in it, so that
// the words around the path stay whole.

#include <QFontMetrics>
#include <QString>

// The text as it fits width pixels of the font: where too long, path loses
// its middle to "…". Where the words around path alone do not fit, path is
// only "…" and the line keeps its end; where path is not in the text, the
// whole text loses its middle.
QString elideWithin(const QString& text, const QString& path, const QFontMetrics& metrics, int width);

// The same on two lines: the text as it is where it fits one; else broken
// after the last word that fits the first line, the rest elided on the
// second as elideWithin does.
QString wrapInTwoLines(const QString& text, const QString& path, const QFontMetrics& metrics, int width);
