#pragma once
// A one-line label that never clips its text: what does not fit is elided
// in the middle, where a device path is least telling, or inside the path
// given as elidable, and the whole text is the tool tip.

#include <QLabel>

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    // Where the text holds path, only path is shortened (elideWithin).
    void setElidablePath(const QString& path);
    const QString& fullText() const { return full; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full;
    QString elidablePath;
};
