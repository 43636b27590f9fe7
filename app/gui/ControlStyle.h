#pragma once
// How the view model's plain values look on screen.

#include "jobs/ViewModel.h"

#include <QColor>
#include <QString>

#include <string>

// The colour a control's text takes; invalid for the style's own colour.
QColor colourOf(Colour colour);

// The core's texts are bytes: UTF-8 where they hold file names, single bytes
// where a unit sent something unexpected.
QString fromCoreText(const std::string& text);
