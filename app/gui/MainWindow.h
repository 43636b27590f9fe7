#pragma once
// The main window: one widget per control of the core's view model, kept in
// step with it, and every button click handed to the core's handler.

#include "jobs/TForm1.h"

#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ElidedLabel;
class QLabel;
class QScrollArea;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Says which device the port box's text stands for.
    using PortDescriber = std::function<QString(const std::string& portText)>;

    // With tickTimer false nothing calls Timer1Timer on its own (tests tick
    // by hand).
    MainWindow(TForm1& core, PortDescriber describePort, bool tickTimer = true, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up of the core, once; then the 50 ms step timer.
    void activate();
    QWidget* widgetFor(const std::string& controlName) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWidgets();
    void buildLayout();
    QWidget* createWidget(Control& control, QWidget* parent);
    void connectButton(QWidget* widget, const std::string& name);
    void render(const Control& control);
    void renderMemo(const MemoControl& memo, QWidget* widget);
    void showPortDevice();
    void runGuarded(const std::function<void()>& action);

    TForm1& core;
    PortDescriber describePort;
    bool tickTimer;
    bool activated = false;
    QTimer timer;
    QScrollArea* screenArea = nullptr;
    QWidget* screens = nullptr;
    ElidedLabel* portDevice = nullptr;
    std::map<const Control*, QWidget*> widgets;
    std::map<const Control*, QFont> designFonts;
    std::map<const Control*, std::vector<std::string>> memoShown;
    // The model outlives the window; its observer must stop with it.
    int observerId = 0;
};
