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

    static const QString helpUrl;

private:
    QTextBrowser* view;
};
