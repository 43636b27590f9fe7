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
    // A text too long for one line goes on two (wrapInTwoLines); the label
    // keeps the height of two lines.
    void setTwoLines(bool on);
    const QString& fullText() const { return full; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full;
    QString elidablePath;
    bool twoLines = false;
};
