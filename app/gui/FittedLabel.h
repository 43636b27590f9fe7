#pragma once
// Words in large type that take the largest font that fits the label, on
// two lines where that lets them stay larger; they never widen it.

#include <QLabel>

class FittedLabel : public QLabel {
public:
    // Pixel sizes of the font, largest first tried.
    FittedLabel(int largestPixels, int smallestPixels, QWidget* parent = nullptr);

    void setWords(const QString& words);
    const QString& words() const { return shown; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    // The largest pixel size at which lines fit room; 0 for none.
    int largestFitting(const QString& lines, const QSize& room) const;

    int largest;
    int smallest;
    QString shown;
};
