// A line that names a device path and says what went wrong: the path gives
// up its middle, the words around it stay whole as long as they fit, and
// the end, the reason, stays longest.

#include "app/gui/ElidedText.h"
#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString ellipsis(QChar(0x2026));
const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

enum class Shown {
    Whole,         // the text as it is
    PathShortened, // the words around the path whole, the path elided inside
    WordsCut,      // the path only "…", the line's end kept
    MiddleCut,     // no path in it: the text elided in its middle
};

struct Case {
    const char* name;
    QString text;
    int width;
    Shown shown;
};

TEST(ElidedText, APathGivesUpItsMiddleBeforeTheWordsAroundIt)
{
    testApplication();
    const QFontMetrics metrics(QApplication::font());
    const Case cases[] = {
        {"fits", "Port " + byId + ": No such device", 1000, Shown::Whole},
        {"half a screen", "Port " + byId + ": No such device", 480, Shown::PathShortened},
        {"quarter of a screen", "Port " + byId + ": No such device", 230, Shown::PathShortened},
        {"path first", byId + " was lost: the device is no longer there", 300, Shown::PathShortened},
        {"after a result", "Last unit FAILED: Port " + byId + ": No such device", 320, Shown::PathShortened},
        {"path last", "Cannot open " + byId, 200, Shown::PathShortened},
        {"words alone too long", "Port " + byId + " was lost: the device is no longer there", 120, Shown::WordsCut},
        {"no path", "The summary could not be written to /home/operator/uploads.jsonl: disk full", 200,
         Shown::MiddleCut},
        {"empty", "", 100, Shown::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = elideWithin(c.text, byId, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << shown.toStdString();
        const qsizetype at = c.text.indexOf(byId);
        const QString before = c.text.left(at);
        const QString after = c.text.mid(at + byId.size());
        switch (c.shown) {
        case Shown::Whole: EXPECT_EQ(shown, c.text); break;
        case Shown::PathShortened: {
            ASSERT_TRUE(shown.startsWith(before)) << shown.toStdString();
            ASSERT_TRUE(shown.endsWith(after)) << shown.toStdString();
            const QString path = shown.mid(before.size(), shown.size() - before.size() - after.size());
            const qsizetype cut = path.indexOf(ellipsis);
            ASSERT_NE(cut, -1) << shown.toStdString();
            // Both ends of the path are kept, as much of them as fits.
            EXPECT_GT(cut, 0) << shown.toStdString();
            EXPECT_LT(cut, path.size() - 1) << shown.toStdString();
            EXPECT_TRUE(byId.startsWith(path.left(cut))) << shown.toStdString();
            EXPECT_TRUE(byId.endsWith(path.mid(cut + 1))) << shown.toStdString();
            EXPECT_GT(metrics.horizontalAdvance(shown), c.width - metrics.horizontalAdvance("WW"))
                << "room left unused: " << shown.toStdString();
            break;
        }
        case Shown::WordsCut:
            ASSERT_TRUE(shown.startsWith(ellipsis)) << shown.toStdString();
            EXPECT_TRUE((before + ellipsis + after).endsWith(shown.mid(1))) << shown.toStdString();
            EXPECT_GT(shown.size(), 8) << shown.toStdString();
            break;
        case Shown::MiddleCut:
            EXPECT_TRUE(shown.contains(ellipsis)) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(c.text.left(3))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(c.text.right(3))) << shown.toStdString();
            break;
        }
    }
}

// A reason too long for one line goes on two, broken between words; only
// what the second line cannot hold is elided.
TEST(ElidedText, AReasonTooLongForOneLineTakesTwo)
{
    testApplication();
    const QFontMetrics metrics(QApplication::font());
    const QString reason = "port lost during the transfer: this unit has no working firmware";
    const QString withPath = "Port " + byId + " was lost: No such device";
    struct TwoLineCase {
        const char* name;
        QString text;
        int width;
        int lines;
        bool elided;
    };
    for (const TwoLineCase& c : {TwoLineCase{"fits one line", "Upload failed", 300, 1, false},
                                 TwoLineCase{"fits two lines", reason, metrics.horizontalAdvance(reason) * 2 / 3, 2, false},
                                 TwoLineCase{"a path on the second line", withPath, 200, 2, true},
                                 TwoLineCase{"one long word", byId, 120, 1, true}}) {
        SCOPED_TRACE(c.name);
        const QString shown = wrapInTwoLines(c.text, byId, metrics, c.width);
        const QStringList lines = shown.split('\n');
        EXPECT_EQ(lines.size(), c.lines) << shown.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        EXPECT_EQ(shown.contains(ellipsis), c.elided) << shown.toStdString();
        if (!c.elided) {
            EXPECT_EQ(QString(shown).replace('\n', ' '), c.text);
        }
        // The first line is whole words of the text's start.
        EXPECT_TRUE(c.text.startsWith(lines[0]) || lines.size() == 1) << shown.toStdString();
    }
}

} // namespace
