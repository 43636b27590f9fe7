/*
 * Keeps the full text and the elidable path apart from what QLabel shows. The shown text is
 * rebuilt with elideWithin or wrapInTwoLines whenever the text, path, mode, size or font changes.
 */
#include "app/gui/ElidedLabel.h"

#include "app/gui/ElidedText.h"

#include <QEvent>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The text follows the width, never the other way round.
    setMinimumWidth(1);
}

void ElidedLabel::setFullText(const QString& text)
{
    full = text;
    setToolTip(text);
    elide();
}

void ElidedLabel::setElidablePath(const QString& path)
{
    elidablePath = path;
    elide();
}

void ElidedLabel::setTwoLines(bool on)
{
    twoLines = on;
    // Two lines need twice the line spacing plus the top and bottom margins; e.g. spacing 16 with
    // no margins gives a minimum height of 32.
    setMinimumHeight(on ? 2 * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom() : 0);
    setAlignment(on ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font needs another height for two lines, and another cut.
    if (event->type() == QEvent::FontChange) {
        if (twoLines)
            setTwoLines(true);
        else
            elide();
    }
}

void ElidedLabel::elide()
{
    // The contents rectangle leaves out the margins, so only the width the text may really take is
    // offered.
    const int width = contentsRect().width();
    setText(twoLines ? wrapInTwoLines(full, elidablePath, fontMetrics(), width)
                     : elideWithin(full, elidablePath, fontMetrics(), width));
}
