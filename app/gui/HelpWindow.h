#pragma once
// The help shipped with the program, opened at the section of a topic.

#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Topics 1, 3, 4, 5 and 9 have sections; any other opens the contents.
    void showTopic(int topic);
    QTextBrowser* browser() const { return view; }

    // The window's size on a screen with this much room: its own size where
    // it fits, else what is left beside a margin and its frame.
    static QSize sizeFor(const QSize& room);

    static const QString helpUrl;

protected:
    // Escape closes the window, as it would a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Sized and placed on the screen the main window is on.
    void fitToScreen();

    QTextBrowser* view;
};
