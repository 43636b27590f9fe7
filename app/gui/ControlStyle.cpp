/*
 * Turns the view model's colour names and byte strings into the Qt values that widgets take.
 */
#include "app/gui/ControlStyle.h"

#include <QStringDecoder>

QColor colourOf(Colour colour)
{
    // Default falls through to an invalid QColor, which callers read as "keep the style's colour".
    switch (colour) {
    case Colour::Black: return QColor(0, 0, 0);
    case Colour::Blue: return QColor(0, 0, 0xff);
    case Colour::Red: return QColor(0xff, 0, 0);
    case Colour::Green: return QColor(0, 0x80, 0);
    case Colour::Default: break;
    }
    return {};
}

QString fromCoreText(const std::string& text)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // Bytes that are not valid UTF-8 are read as Latin-1 instead, one character per byte, so no
    // byte is dropped or replaced.
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
