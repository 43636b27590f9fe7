/*
 * Shows one port's unit as a framed tile. The top row holds the title and the unit's serial, then
 * come the device subtitle, the state in large fitted words on its state colours, a progress bar
 * with its percentage, a two-line detail and the counts. The constructor builds the layout once
 * and renders an idle UnitTile, so a new tile already shows a state. render then copies the
 * model's state, bar, detail and counts, and restyles the state field only when the state has
 * changed.
 */
#include "app/gui/StationTile.h"

#include "app/gui/ElidedLabel.h"
#include "app/gui/FittedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The largest and smallest pixel sizes that FittedLabel may use for the state words.
constexpr int largestStatePixels = 44;
constexpr int smallestStatePixels = 14;

} // namespace

// Passed and Failed get strong backgrounds with white text. The three working states share one
// pale background, SomethingAnswers has its own pair, and every other state gets the neutral pair.
StateColours stateColours(UnitTile::State state)
{
    switch (state) {
    case UnitTile::State::Passed: return {QColor("#1e7e34"), Qt::white};
    case UnitTile::State::Failed: return {QColor("#c62828"), Qt::white};
    case UnitTile::State::Sending:
    case UnitTile::State::Erasing:
    case UnitTile::State::Checking: return {QColor("#fff4cc"), Qt::black};
    case UnitTile::State::SomethingAnswers: return {QColor("#f3d9f7"), QColor("#4a148c")};
    default: return {QColor("#eeeeee"), QColor("#333333")};
    }
}

StationTile::StationTile(const QString& titleText, const QString& subtitleText, QWidget* parent)
    : QFrame(parent), title(new QLabel(titleText, this)), unitSerial(new QLabel(this)), subtitle(new ElidedLabel(this)),
      state(new FittedLabel(largestStatePixels, smallestStatePixels, this)), progress(new QProgressBar(this)),
      percent(new QLabel(this)), detail(new ElidedLabel(this)), counts(new QLabel(this))
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    QFont bold = title->font();
    bold.setBold(true);
    // The title and the unit serial share this bold font, one fifth larger than the default.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setObjectName("TileDevice");
    unitSerial->setObjectName("TileUnitSerial");
    unitSerial->setFont(bold);
    unitSerial->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subtitle->setFullText(subtitleText);
    subtitle->setObjectName("TileSerial");
    state->setObjectName("TileState");
    state->setAutoFillBackground(true);
    progress->setObjectName("TileBar");
    progress->setTextVisible(false);
    percent->setObjectName("TileBarText");
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100%", the widest text it shows, so the bar does not shift as the
    // percentage grows.
    percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance("100%") + 4);
    detail->setObjectName("TileDetail");
    // A failed unit's reason is what the operator must read whole.
    detail->setTwoLines(true);
    counts->setObjectName("TileCounts");
    // Ignored horizontally, so a long count line neither widens the tile nor sets its minimum
    // width.
    counts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    titleRow->addWidget(unitSerial);
    layout->addLayout(titleRow);
    layout->addWidget(subtitle);
    // Stretch 1 gives the state field all the height the tile has beyond its other rows.
    layout->addWidget(state, 1);
    auto* barRow = new QHBoxLayout;
    barRow->setSpacing(6);
    barRow->addWidget(progress, 1);
    barRow->addWidget(percent);
    layout->addLayout(barRow);
    layout->addWidget(detail);
    layout->addWidget(counts);
    // The bar keeps its room when hidden, so that the tile does not jump.
    for (QWidget* w : std::initializer_list<QWidget*>{progress, percent}) {
        QSizePolicy keep = w->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        w->setSizePolicy(keep);
        w->hide();
    }
    // styled is empty until now, so this first render always sets the state's colours.
    UnitTile none;
    render(none);
}

void StationTile::render(const UnitTile& tile)
{
    // The style sheet is set again only when the state changes, not on each render.
    if (styled != tile.state()) {
        styled = tile.state();
        const StateColours colours = stateColours(tile.state());
        state->setStyleSheet(QString("background-color: %1; color: %2; border-radius: 4px;")
                                 .arg(colours.background.name(), colours.text.name()));
    }
    state->setWords(QString::fromStdString(tile.words()));
    progress->setVisible(tile.hasBar());
    percent->setVisible(tile.hasBar());
    if (tile.hasBar()) {
        if (tile.total() > 0) {
            progress->setRange(0, tile.total());
            // Clamped to the total, so a count past it fills the bar without overshooting; 130
            // sent of 120 shows 120.
            progress->setValue(std::min(tile.sent(), tile.total()));
        } else {
            // Lines of a count not known: the bar only shows that it moves.
            progress->setRange(0, 0);
        }
        // Empty while the bar only moves.
        percent->setText(progress->text());
    }
    detail->setFullText(QString::fromStdString(tile.detail()));
    QString text = QString("Passed %1   Failed %2").arg(tile.passed()).arg(tile.failed());
    // The time of the last unit is added only when there is one; otherwise the line is just
    // "Passed 12   Failed 1".
    if (!tile.lastTime().empty())
        text += "   Last unit " + QString::fromStdString(tile.lastTime());
    counts->setText(text);
}

void StationTile::setDevicePath(const QString& path)
{
    detail->setElidablePath(path);
}

QString StationTile::stateText() const
{
    return state->words();
}

QString StationTile::detailText() const
{
    return detail->fullText();
}

QString StationTile::countText() const
{
    return counts->text();
}

void StationTile::setUnitSerial(const QString& serial)
{
    // An empty serial clears the field; any other serial shows with "S/N " before it.
    unitSerial->setText(serial.isEmpty() ? QString() : "S/N " + serial);
}

QString StationTile::unitSerialText() const
{
    return unitSerial->text();
}
