#pragma once
// Text shortened to a width by shortening one part of it, so that the words
// around that part stay whole.

#include <QFontMetrics>
#include <QString>

// The text as it fits width pixels of the font: where too long, part (a
// device path) loses its middle to "…". Where the words around part alone
// do not fit, part is only "…" and the line keeps its end; where part is
// not in the text, the whole text loses its middle.
QString elideWithin(const QString& text, const QString& part, const QFontMetrics& metrics, int width);
