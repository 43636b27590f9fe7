#pragma once
// One port of the station on the screen: its device and USB serial number,
// the state of its unit in large words, a bar while sending, one line of
// detail, and the port's counts.

#include "jobs/station/UnitTile.h"

#include <QColor>
#include <QFrame>

#include <optional>

class ElidedLabel;
class FittedLabel;
class QLabel;
class QProgressBar;

// The colours of a state's field: each readable on its own background.
struct StateColours {
    QColor background;
    QColor text;
};
StateColours stateColours(UnitTile::State state);

class StationTile : public QFrame {
    Q_OBJECT
public:
    // title: the device; subtitle: its USB serial number and by-id name.
    StationTile(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void render(const UnitTile& tile);
    // The port's device path: where the detail names it, the path is
    // shortened and the words after it stay whole.
    void setDevicePath(const QString& path);

    // The serial number the port's unit gets; empty: none.
    void setUnitSerial(const QString& serial);
    QString unitSerialText() const;

    // For tests and screen readers alike: what the tile says now.
    QString stateText() const;
    QString detailText() const;
    QString countText() const;
    QProgressBar* bar() const { return progress; }
    // The bar's percentage, beside it: over the edge of the fill it could
    // not be read.
    QLabel* barText() const { return percent; }

private:
    QLabel* title;
    QLabel* unitSerial;
    ElidedLabel* subtitle;
    FittedLabel* state;
    QProgressBar* progress;
    QLabel* percent;
    ElidedLabel* detail;
    QLabel* counts;
    // The state whose colours the field has.
    std::optional<UnitTile::State> styled;
};
