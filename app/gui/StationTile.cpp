#include "app/gui/StationTile.h"

#include "app/gui/ElidedLabel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int largestStatePixels = 44;
constexpr int smallestStatePixels = 14;

QString tileStyle(UnitTile::State state)
{
    switch (state) {
    case UnitTile::State::Passed: return "background-color: #1e7e34; color: white;";
    case UnitTile::State::Failed: return "background-color: #c62828; color: white;";
    case UnitTile::State::Sending:
    case UnitTile::State::Erasing:
    case UnitTile::State::Checking: return "background-color: #fff4cc; color: black;";
    case UnitTile::State::SomethingAnswers: return "background-color: #f3d9f7; color: #4a148c;";
    default: return "background-color: #eeeeee; color: #333333;";
    }
}

} // namespace

StationTile::StationTile(const QString& titleText, const QString& subtitleText, QWidget* parent)
    : QFrame(parent), title(new QLabel(titleText, this)), subtitle(new ElidedLabel(this)), state(new QLabel(this)),
      progress(new QProgressBar(this)), percent(new QLabel(this)), detail(new ElidedLabel(this)),
      counts(new QLabel(this))
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setObjectName("TileDevice");
    subtitle->setFullText(subtitleText);
    subtitle->setObjectName("TileSerial");
    state->setObjectName("TileState");
    state->setAlignment(Qt::AlignCenter);
    state->setAutoFillBackground(true);
    state->setMinimumHeight(largestStatePixels + 12);
    // The words shrink to the tile's width; they never widen it.
    state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    progress->setObjectName("TileBar");
    progress->setTextVisible(false);
    percent->setObjectName("TileBarText");
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance("100%") + 4);
    detail->setObjectName("TileDetail");
    counts->setObjectName("TileCounts");
    counts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addWidget(subtitle);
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
    UnitTile none;
    render(none);
}

void StationTile::render(const UnitTile& tile)
{
    const QString words = QString::fromStdString(tile.words());
    if (state->text() != words || shown != tile.state()) {
        shown = tile.state();
        state->setText(words);
        state->setStyleSheet(tileStyle(shown) + "border-radius: 4px;");
        fitFonts();
    }
    progress->setVisible(tile.hasBar());
    percent->setVisible(tile.hasBar());
    if (tile.hasBar()) {
        if (tile.total() > 0) {
            progress->setRange(0, tile.total());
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
    if (!tile.lastTime().empty())
        text += "   Last unit " + QString::fromStdString(tile.lastTime());
    counts->setText(text);
}

void StationTile::setDevicePath(const QString& path)
{
    detail->setElidable(path);
}

QString StationTile::stateText() const
{
    return state->text();
}

QString StationTile::detailText() const
{
    return detail->fullText();
}

QString StationTile::countText() const
{
    return counts->text();
}

void StationTile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitFonts();
}

void StationTile::fitFonts()
{
    // The largest size at which the state's words fit the tile's width.
    const int room = std::max(1, contentsRect().width() - 24);
    QFont font = state->font();
    font.setBold(true);
    int pixels = largestStatePixels;
    for (; pixels > smallestStatePixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(state->text()) <= room)
            break;
    }
    font.setPixelSize(pixels);
    state->setFont(font);
}
