#pragma once
// Passed and failed units per ten minutes over the shift, as small stacked
// bars in the station's header: green passed, red failed above them.

#include "jobs/station/ShiftFigures.h"

#include <QWidget>

#include <vector>

class ShiftChart : public QWidget {
    Q_OBJECT
public:
    explicit ShiftChart(QWidget* parent = nullptr);
    void setBars(std::vector<ShiftFigures::Slot> bars);
    const std::vector<ShiftFigures::Slot>& shown() const { return bars; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShiftFigures::Slot> bars;
};
