#pragma once
// The main window: one widget per control of the core's view model, kept in
// step with it, and every button click handed to the core's handler.

#include "jobs/JobEvents.h"
#include "jobs/JobControls.h"
#include "jobs/TimeLeft.h"

#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ElidedLabel;
class PortWatch;
class QLabel;
class QScrollArea;

class MainWindow : public QWidget, private JobObserver {
    Q_OBJECT
public:
    // Says which device the port box's text stands for.
    using PortDescriber = std::function<QString(const std::string& portText)>;
    // Asks the user a yes-or-no question; true for yes.
    using Question = std::function<bool(const QString& text)>;

    // With tickTimer false nothing calls Timer1Timer on its own (tests tick
    // by hand). The clock paces the time left of an upload.
    MainWindow(JobControls& core, Clock& clock, PortDescriber describePort, bool tickTimer = true,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up of the core, once; then the step timer (SequencerTick).
    void activate();
    QWidget* widgetFor(const std::string& controlName) const;
    // The port line follows devices that come and go in these directories.
    void watchPorts(const QStringList& directories);
    // Replaces the message box that asks before a running upload is left.
    void setCloseQuestion(Question question) { closeQuestion = std::move(question); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWidgets();
    void buildLayout();
    void fitHeading();
    QWidget* createWidget(Control& control, QWidget* parent);
    QLabel* createTimeLeftLabel(QWidget* parent, const char* name);
    void connectButton(QWidget* widget, const std::string& name);
    void render(const Control& control);
    void renderMemo(const MemoControl& memo, QWidget* widget);
    void showPortDevice();
    void showTimeLeft(const QString& text);
    void runGuarded(const std::function<void()>& action);
    // False when the user keeps a running upload; after a yes it has ended.
    bool mayClose();

    // The focus on the control the user needs next, and a visible frame
    // around it; Tab goes through the controls in the order they are read.
    void setUpKeyboard();
    void placeFocus();
    QWidget* neededControl() const;

    void jobWaiting(JobPrompt prompt) override;
    void jobProgress(const JobProgress& progress) override;
    void jobEnded(const JobResult& result) override;

    JobControls& core;
    Clock& clock;
    PortDescriber describePort;
    bool tickTimer;
    bool activated = false;
    QTimer timer;
    Question closeQuestion;
    QScrollArea* screenArea = nullptr;
    QWidget* logo = nullptr;
    QWidget* screens = nullptr;
    ElidedLabel* portDevice = nullptr;
    QLabel* runTimeLeft = nullptr;
    QLabel* factoryTimeLeft = nullptr;
    PortWatch* portWatch = nullptr;
    TimeLeft timeLeft;
    std::map<const Control*, QWidget*> widgets;
    std::map<const Control*, QFont> designFonts;
    std::map<const Control*, std::vector<std::string>> memoShown;
    // The model outlives the window; its observer must stop with it.
    int observerId = 0;
};
