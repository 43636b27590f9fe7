#pragma once
// Where each control of the three screens sits in its box. Labels keep
// their size whatever their text; only those marked wrap break lines.

#include <QRect>
#include <QSize>

#include <string>

struct Placement {
    const char* name;
    QRect geometry;
    Qt::Alignment align;
    bool wrap;
};

// The size of each screen; a smaller window scrolls it.
inline constexpr QSize screenSize(820, 480);

// Null for a control that the layout of the window places.
const Placement* placementOf(const std::string& name);
