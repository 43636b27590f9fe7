// A tile's state is read from across the bench: every state's words whole
// in the field at the sizes a small screen gives it, as large as they fit,
// and in colours that stand out from their background.

#include "app/gui/FittedLabel.h"
#include "app/gui/StationTile.h"
#include "tests/gui/GuiTestSupport.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const UnitTile::State allStates[] = {
    UnitTile::State::NotStarted, UnitTile::State::WaitingForUnit, UnitTile::State::SomethingAnswers,
    UnitTile::State::Erasing,    UnitTile::State::Sending,        UnitTile::State::Checking,
    UnitTile::State::Passed,     UnitTile::State::Failed,         UnitTile::State::WaitingForDevice,
    UnitTile::State::Stopped,
};

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour)
{
    auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(StationTile, EveryStatesWordsFitTheFieldWhole)
{
    testApplication();
    struct Field {
        const char* name;
        QSize size;
        // The least pixel size the words keep there.
        int leastPixels;
    };
    // The field of a tile at 1024x600: eight tiles, eight at the smallest
    // field, two, one.
    const Field fields[] = {
        {"eight tiles", {228, 120}, 16},
        {"eight tiles, least height", {228, 56}, 14},
        {"two tiles", {480, 200}, 36},
        {"one tile", {990, 400}, 44},
    };
    for (const Field& f : fields) {
        for (const UnitTile::State state : allStates) {
            const QString words = UnitTile::wordsOf(state);
            SCOPED_TRACE(std::string(f.name) + ": " + words.toStdString());
            FittedLabel label(44, 14);
            label.resize(f.size);
            label.setWords(words);
            EXPECT_EQ(label.words(), words);
            QString lines = label.text();
            EXPECT_EQ(lines.replace('\n', ' '), words);
            const QRect room = label.contentsRect();
            const QRect needed = QFontMetrics(label.font()).boundingRect(room, Qt::AlignCenter, label.text());
            EXPECT_TRUE(room.contains(needed)) << "needs " << needed.width() << "x" << needed.height();
            EXPECT_GE(label.font().pixelSize(), f.leastPixels);
        }
    }
}

TEST(StationTile, EveryStatesColoursAreReadable)
{
    for (const UnitTile::State state : allStates) {
        SCOPED_TRACE(UnitTile::wordsOf(state));
        const StateColours colours = stateColours(state);
        EXPECT_GE(contrast(colours.text, colours.background), 4.5);
    }
    // The states an operator acts on stand apart from one another.
    EXPECT_NE(stateColours(UnitTile::State::SomethingAnswers).background,
              stateColours(UnitTile::State::WaitingForUnit).background);
    EXPECT_NE(stateColours(UnitTile::State::Failed).background, stateColours(UnitTile::State::Stopped).background);
}

} // namespace
