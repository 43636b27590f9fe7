#pragma once
// The maker's logo at the top of the main window, drawn rather than loaded
// so it stays sharp at any size.

#include <QWidget>

class LogoWidget : public QWidget {
public:
    explicit LogoWidget(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {440, 96}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
