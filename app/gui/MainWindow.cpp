/*
 * Creates one Qt widget per control of the core's view model and places each one inside its model
 * box or on a fixed-size stack of full-size screens. The page, side buttons, bottom row and footer
 * are then laid out around them. Model changes arrive through the observer: render copies caption,
 * state, visibility, enabled, font and colour onto the matching widget. User input goes the other
 * way through the button, combo and check-box handlers. Every call into the core goes through
 * runGuarded, which shows a thrown std::exception in an error box. Job events update the time left
 * and move focus to the control the next step needs.
 */
#include "app/gui/MainWindow.h"

#include "app/gui/ButtonRequests.h"
#include "app/gui/ControlStyle.h"
#include "app/gui/ElidedLabel.h"
#include "app/gui/LogoWidget.h"
#include "app/gui/PortWatch.h"
#include "app/gui/QuestionBox.h"
#include "app/gui/ScreenLayout.h"
#include "jobs/SequencerTick.h"

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int defaultPointSize = 10;
const QSize sideButtonSize(160, 40);

const char* const fastTransferTip =
    "Sends each block as soon as the unit asks for it, instead of at the next 50 ms tick:\n"
    "the upload takes about half the time. It cannot be changed while a job runs.";

// The focus frame: thick enough to see at a glance on every kind of control.
const char* const focusStyle = R"(
QPushButton:focus { border: 3px solid #1f5fbf; border-radius: 4px; background-color: #e6eefb; padding: 2px 8px; }
QCheckBox:focus { border: 3px solid #1f5fbf; border-radius: 4px; padding: 1px 3px; }
QComboBox:focus, QPlainTextEdit:focus { border: 3px solid #1f5fbf; border-radius: 2px; }
)";

// Worded for what closing would do to the unit at this point of the job.
QString closeQuestionText(JobControls::UnitStage stage)
{
    switch (stage) {
    case JobControls::UnitStage::Written:
        return "The firmware is written. Closing now only skips the check of the unit's memory checksum. "
               "Close anyway?";
    case JobControls::UnitStage::Writing:
        return "An upload is running. Closing now leaves the unit without working firmware. Close anyway?";
    case JobControls::UnitStage::NotWritten:
    case JobControls::UnitStage::Idle: break;
    }
    // NotWritten, Idle and any stage outside the switch all get this text.
    return "A job is running, but nothing has been written to the unit yet. Close anyway?";
}

QFont arial(int points, bool bold = false, bool italic = false)
{
    QFont font("Arial", points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace

MainWindow::MainWindow(JobControls& core, Clock& clock, PortDescriber describePort, bool tickTimer, QWidget* parent)
    : QWidget(parent), core(core), clock(clock), describePort(std::move(describePort)), tickTimer(tickTimer)
{
    // The default question is a message box; setCloseQuestion can replace it.
    closeQuestion = [this](const QString& text) { return askYesNo(this, windowTitle(), text); };
    setObjectName(QString::fromStdString(core.View.Window.name()));
    setFont(arial(defaultPointSize));
    // The order matters. buildLayout takes its widgets from the map that buildWidgets fills, and
    // setUpKeyboard needs the scroll area that buildLayout creates.
    buildWidgets();
    buildLayout();
    setUpKeyboard();
    // Every widget gets its initial state before the observer starts sending changes.
    for (const Control* control : core.View.controls())
        render(*control);

    // The id is kept so that the destructor can remove exactly this observer.
    observerId = core.View.addObserver([this](const Control& control) { render(control); });
    core.setJobObserver(this);
    timer.setInterval(SequencerTick);
    JobControls* form = &core;
    // The timer is only started by activate. Each tick runs Timer1Timer under the error guard.
    connect(&timer, &QTimer::timeout, this, [this, form] { runGuarded([form] { form->Timer1Timer(); }); });
}

MainWindow::~MainWindow()
{
    core.View.removeObserver(observerId);
    core.setJobObserver(nullptr);
}

void MainWindow::buildWidgets()
{
    screens = new QWidget;
    screens->setObjectName("Screens");
    // Each top-level box is stacked at this full size over the others, so the model's visibility
    // decides which screen shows.
    screens->setFixedSize(screenSize);
    // Mapped so that render can put the model's caption into the window title.
    widgets[&core.View.Window] = this;

    // The model lists every box before its contents.
    for (Control* control : core.View.controls()) {
        if (control->kind() == Control::Kind::Window)
            continue;
        QWidget* parent = this;
        if (control->parent())
            parent = widgets.at(control->parent());
        else if (control->kind() == Control::Kind::Box && control->name() != "GroupBox2")
            parent = screens;
        QWidget* widget = createWidget(*control, parent);
        widget->setObjectName(QString::fromStdString(control->name()));
        widgets[control] = widget;
        if (parent == screens)
            widget->setGeometry(QRect(QPoint(0, 0), screenSize));
        else if (const Placement* p = placementOf(control->name()))
            widget->setGeometry(p->geometry);
    }

    // The port line lives inside the opening box, so it shows only with that screen.
    portDevice = new ElidedLabel(widgets.at(&core.View.OpeningBox));
    portDevice->setObjectName("PortDeviceLabel");
    portDevice->setGeometry(placementOf("PortDeviceLabel")->geometry);
    portDevice->setAlignment(placementOf("PortDeviceLabel")->align);
    portDevice->setFont(arial(9));
    QPalette grey = portDevice->palette();
    grey.setColor(QPalette::WindowText, QColor(0x44, 0x4c, 0x58));
    portDevice->setPalette(grey);

    // The run box and the factory box each have their own time-left label and get the same text.
    runTimeLeft = createTimeLeftLabel(widgets.at(&core.View.RunBox), "RunTimeLeft");
    factoryTimeLeft = createTimeLeftLabel(widgets.at(&core.View.FactoryBox), "FactoryTimeLeft");

    // Fonts of the layout that the model does not carry.
    designFonts[&core.View.Label5] = arial(26, true, true);
    designFonts[&core.View.Label21] = arial(defaultPointSize, true);
    designFonts[&core.View.Title2] = arial(defaultPointSize, true);
    // Every widget inside carries its own font, so a bold title stays there.
    designFonts[&core.View.MainBox] = arial(11, true);
    designFonts[&core.View.FactoryBox] = arial(11, true);
    static_cast<QPushButton*>(widgets.at(&core.View.BtnHelp))
        ->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    static_cast<QPushButton*>(widgets.at(&core.View.BtnClose))
        ->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
}

QLabel* MainWindow::createTimeLeftLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(placementOf(name)->geometry);
    label->setAlignment(placementOf(name)->align);
    label->setFont(arial(defaultPointSize));
    return label;
}

QWidget* MainWindow::createWidget(Control& control, QWidget* parent)
{
    const Placement* placement = placementOf(control.name());
    switch (control.kind()) {
    case Control::Kind::Label: {
        auto* label = new QLabel(parent);
        // Captions from the model are shown as they are and never read as rich text.
        label->setTextFormat(Qt::PlainText);
        if (placement) {
            label->setAlignment(placement->align);
            label->setWordWrap(placement->wrap);
        }
        return label;
    }
    case Control::Kind::Button: {
        auto* button = new QPushButton(parent);
        // Enter presses the focused button, as Space does.
        button->setAutoDefault(true);
        connectButton(button, control.name());
        return button;
    }
    case Control::Kind::Box: return new QGroupBox(parent);
    case Control::Kind::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setReadOnly(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return memo;
    }
    case Control::Kind::Gauge: {
        auto* gauge = new QProgressBar(parent);
        gauge->setRange(0, 100);
        gauge->setFormat("%p%");
        gauge->setAlignment(Qt::AlignCenter);
        return gauge;
    }
    case Control::Kind::ComboBox: {
        auto* combo = new QComboBox(parent);
        // Editable, so any port or path can be typed. NoInsert keeps typed text out of the list.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (const std::string& item : static_cast<ComboBoxControl&>(control).items())
            combo->addItem(fromCoreText(item));
        auto* model = static_cast<ComboBoxControl*>(&control);
        connect(combo, &QComboBox::currentTextChanged, this, [model, combo](const QString& text) {
            // A path longer than the box still shows whole here.
            combo->setToolTip(text);
            // Every change of the text, typed or picked, is written to the model at once.
            model->setText(text.toStdString());
        });
        return combo;
    }
    case Control::Kind::CheckBox: {
        auto* box = new QCheckBox(parent);
        box->setToolTip(fastTransferTip);
        auto* model = static_cast<CheckBoxControl*>(&control);
        connect(box, &QCheckBox::toggled, this, [this, model](bool checked) {
            // render sets the box from the model, which fires toggled again. This check stops that
            // echo from reaching transferChosen a second time.
            if (checked == model->checked())
                return;
            model->setChecked(checked);
            runGuarded([this, checked] { core.transferChosen(checked); });
        });
        return box;
    }
    case Control::Kind::Window: break;
    }
    return new QWidget(parent);
}

void MainWindow::connectButton(QWidget* widget, const std::string& name)
{
    // Close asks before a running upload is left, and before the capture
    // file closes, so that a no leaves everything as it was.
    const bool asks = name == "BtnClose";
    // Buttons that move a job on hide themselves; the focus goes on.
    const bool movesOn = name != "BtnClose" && name != "BtnHelp" && name != "BtnCaptureFile";
    connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this, [this, name, asks, movesOn] {
        if (asks && !mayClose())
            return;
        // Only the button's name is handed on, and the core picks the handler.
        runGuarded([this, name] { pressButton(core, name); });
        // Focus moves after the press, once the pressed button may have hidden itself.
        if (movesOn)
            placeFocus();
    });
}

void MainWindow::buildLayout()
{
    // Everything above the bottom row scrolls when the window is too small
    // for it; the logo gives up height first.
    auto* page = new QWidget;
    page->setObjectName("Page");
    logo = new LogoWidget(page);
    logo->setObjectName("Image1");

    QWidget* title = widgets.at(&core.View.Label5);
    // The title leaves its place in the model tree and joins the page, centred above the screens.
    title->setParent(page);
    title->setFixedSize(520, 48);
    static_cast<QLabel*>(title)->setAlignment(Qt::AlignCenter);

    auto* right = new QVBoxLayout;
    right->addStretch();
    for (Control* c : {&core.View.BtnRepeatUpload, &core.View.BtnBackToStart}) {
        QWidget* button = widgets.at(c);
        button->setParent(page);
        button->setFixedSize(sideButtonSize);
        // Their place is kept while hidden, so the screen never moves.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        right->addWidget(button);
    }
    right->addStretch();

    auto* middle = new QHBoxLayout;
    middle->setSpacing(6);
    middle->addStretch(1);
    // The equal stretches on both sides of the screens keep them centred. The side buttons sit at
    // the right edge of the right half.
    middle->addWidget(screens);
    auto* rightSide = new QHBoxLayout;
    rightSide->addStretch();
    rightSide->addLayout(right);
    middle->addLayout(rightSide, 1);

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(6, 6, 6, 4);
    pageLayout->setSpacing(4);
    pageLayout->addWidget(logo, 0, Qt::AlignHCenter);
    pageLayout->addWidget(title, 0, Qt::AlignHCenter);
    // The stretches above and below the middle row centre it vertically on a tall page.
    pageLayout->addStretch(1);
    pageLayout->addLayout(middle);
    pageLayout->addStretch(1);

    screenArea = new QScrollArea(this);
    screenArea->setObjectName("ScreenArea");
    screenArea->setFrameShape(QFrame::NoFrame);
    // The page grows with the area, and scroll bars appear only when the page's minimum size
    // exceeds the area.
    screenArea->setWidgetResizable(true);
    screenArea->setWidget(page);
    // Short of room the screen shows whole rather than the logo above it;
    // the range changes once the page has its new size.
    connect(screenArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (maximum > 0)
            screenArea->ensureWidgetVisible(screens, 0, 0);
    });

    QWidget* capture = widgets.at(&core.View.BtnCaptureFile);
    capture->setFixedSize(210, 32);
    auto* captureState = static_cast<QLabel*>(widgets.at(&core.View.Label11));
    captureState->setFixedSize(120, 32);
    captureState->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 12, 0);
    bottom->addWidget(capture);
    bottom->addSpacing(8);
    bottom->addWidget(captureState);
    bottom->addStretch();
    for (Control* c : {&core.View.BtnHelp, &core.View.BtnClose}) {
        widgets.at(c)->setFixedSize(120, 32);
        bottom->addWidget(widgets.at(c));
    }

    // The footer is the one top-level box that buildWidgets left on the window.
    auto* footer = static_cast<QGroupBox*>(widgets.at(&core.View.GroupBox2));
    auto* footerLines = new QVBoxLayout(footer);
    footerLines->setContentsMargins(8, 0, 8, 0);
    footerLines->setSpacing(0);
    for (Control* c : {&core.View.Title1, &core.View.Title2}) {
        auto* line = static_cast<QLabel*>(widgets.at(c));
        line->setAlignment(Qt::AlignCenter);
        line->setFixedHeight(17);
        footerLines->addWidget(line);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 2);
    root->setSpacing(3);
    // The scroll area takes all the spare height; the bottom row and footer keep their own.
    root->addWidget(screenArea, 1);
    root->addLayout(bottom);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(12, 0, 12, 0);
    footerRow->addWidget(footer);
    root->addLayout(footerRow);
}

void MainWindow::setUpKeyboard()
{
    // A style sheet set on the window cascades to every widget inside it.
    setStyleSheet(focusStyle);
    // The scroll area is no stop of its own: Tab reaches what is inside it.
    screenArea->setFocusPolicy(Qt::NoFocus);
    ViewModel& v = core.View;
    const Control* order[] = {&v.CommPortBox, &v.BtnBoot,        &v.BaudRateBox,     &v.Btn2Upload,
                              &v.BtnChooseFile, &v.ChkFastTransfer, &v.BtnStartRun,    &v.FUpHist,
                              &v.BtnGoOn,     &v.BtnRepeatUpload, &v.BtnBackToStart, &v.BtnCaptureFile,
                              &v.BtnHelp,     &v.BtnClose};
    // Chains neighbours in the list: 14 controls give 13 calls.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(widgets.at(order[i]), widgets.at(order[i + 1]));
    for (const Control* c : order)
        if (c->kind() == Control::Kind::Button)
            widgets.at(c)->setFocusPolicy(Qt::StrongFocus);
    // The port box has focus when the window first opens.
    widgets.at(&v.CommPortBox)->setFocus(Qt::OtherFocusReason);
}

QWidget* MainWindow::neededControl() const
{
    const ViewModel& v = core.View;
    // The first showing button in this list wins. If BtnGoOn and BtnStartRun both show, BtnGoOn
    // gets the focus.
    for (const Control* c : {&v.BtnGoOn, &v.BtnChooseFile, &v.BtnStartRun, &v.BtnRepeatUpload, &v.BtnBackToStart})
        if (c->showing())
            return widgets.at(c);
    if (v.OpeningBox.showing())
        return widgets.at(&v.CommPortBox);
    // A job runs: nothing to press but Help, and Close that asks.
    return widgets.at(&v.BtnHelp);
}

void MainWindow::placeFocus()
{
    neededControl()->setFocus(Qt::OtherFocusReason);
}

QWidget* MainWindow::widgetFor(const std::string& controlName) const
{
    const Control* control = core.View.find(controlName);
    // Returns null for an unknown name or a control that has no widget.
    if (!control)
        return nullptr;
    auto found = widgets.find(control);
    return found == widgets.end() ? nullptr : found->second;
}

void MainWindow::render(const Control& control)
{
    auto found = widgets.find(&control);
    if (found == widgets.end())
        return;
    QWidget* widget = found->second;
    QString caption = fromCoreText(control.caption());

    switch (control.kind()) {
    // The window gets only its title; visibility, font and colour below are not applied to it.
    case Control::Kind::Window: widget->setWindowTitle(caption); return;
    case Control::Kind::Label: static_cast<QLabel*>(widget)->setText(caption); break;
    case Control::Kind::Button: static_cast<QPushButton*>(widget)->setText(caption); break;
    case Control::Kind::CheckBox: {
        auto* box = static_cast<QCheckBox*>(widget);
        box->setText(caption);
        box->setChecked(static_cast<const CheckBoxControl&>(control).checked());
        break;
    }
    case Control::Kind::Box: static_cast<QGroupBox*>(widget)->setTitle(caption); break;
    case Control::Kind::Memo: renderMemo(static_cast<const MemoControl&>(control), widget); break;
    case Control::Kind::Gauge:
        static_cast<QProgressBar*>(widget)->setValue(static_cast<const GaugeControl&>(control).percent());
        break;
    case Control::Kind::ComboBox: {
        auto* combo = static_cast<QComboBox*>(widget);
        // Only when the text differs, and with signals blocked, so the model is not written back
        // to. findText gives -1 for text not in the list, which clears the selection, and
        // setEditText still shows the caption.
        if (combo->currentText() != caption) {
            QSignalBlocker block(combo);
            int index = combo->findText(caption, Qt::MatchExactly);
            combo->setCurrentIndex(index);
            combo->setEditText(caption);
            combo->setToolTip(caption);
        }
        if (&control == &core.View.CommPortBox)
            showPortDevice();
        break;
    }
    }

    widget->setVisible(control.visible());
    widget->setEnabled(control.enabled());
    if (&control == &core.View.Label5)
        fitHeading();
    // The gauge goes when the transfer ends; the time left goes with it.
    if (&control == &core.View.Gauge && !control.visible() && runTimeLeft)
        runTimeLeft->clear();

    // The model's size replaces only the point size and keeps bold and italic. Label5 with a size
    // of 20 becomes Arial 20 bold italic.
    QFont font = designFonts.count(&control) ? designFonts.at(&control) : arial(defaultPointSize);
    if (control.fontSize() > 0)
        font.setPointSize(control.fontSize());
    widget->setFont(font);

    // A box's colour would spill into its contents; the model colours none.
    if (control.kind() != Control::Kind::Box) {
        QPalette palette;
        if (QColor colour = colourOf(control.colour()); colour.isValid()) {
            palette = widget->palette();
            for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                palette.setColor(role, colour);
        }
        // A default palette is used when there is no colour, so a colour the model dropped does
        // not stay behind.
        widget->setPalette(palette);
    }
}

void MainWindow::renderMemo(const MemoControl& memo, QWidget* widget)
{
    auto* edit = static_cast<QPlainTextEdit*>(widget);
    // operator[] starts an empty record the first time a memo is seen.
    std::vector<std::string>& shown = memoShown[&memo];
    const std::vector<std::string>& lines = memo.lines();
    if (lines == shown)
        return;
    QTextCursor cursor(edit->document());
    // Examples: {a,b} to {a,b,c} appends "c"; {a,b} to {a,x} replaces the last line; {a,b} to {x}
    // rebuilds. From empty, the first line fills the document's existing first block, so no new
    // block is inserted before it.
    bool appended = lines.size() > shown.size() && std::equal(shown.begin(), shown.end(), lines.begin());
    bool lastReplaced =
        !shown.empty() && lines.size() == shown.size() && std::equal(shown.begin(), shown.end() - 1, lines.begin());
    if (appended) {
        cursor.movePosition(QTextCursor::End);
        for (std::size_t i = shown.size(); i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(fromCoreText(lines[i]));
        }
    } else if (lastReplaced) {
        cursor.movePosition(QTextCursor::End);
        // KeepAnchor selects the whole last block, so the insert replaces it.
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(fromCoreText(lines.back()));
    } else {
        QStringList all;
        for (const std::string& line : lines)
            all << fromCoreText(line);
        edit->setPlainText(all.join('\n'));
    }
    shown = lines;
    // The newest line is always kept in view.
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

void MainWindow::showPortDevice()
{
    if (!portDevice || !describePort)
        return;
    portDevice->setFullText(describePort(core.View.CommPortBox.text()));
}

void MainWindow::watchPorts(const QStringList& directories)
{
    // Deleting the old watch first leaves one watch and one connection. Deleting a null pointer
    // does nothing.
    delete portWatch;
    portWatch = new PortWatch(directories, this);
    connect(portWatch, &PortWatch::changed, this, &MainWindow::showPortDevice);
}

void MainWindow::showTimeLeft(const QString& text)
{
    runTimeLeft->setText(text);
    factoryTimeLeft->setText(text);
}

void MainWindow::jobProgress(const JobProgress& progress)
{
    // Only the Records phase updates the estimate; other phases leave the labels as they are.
    if (progress.phase == JobProgress::Phase::Records)
        showTimeLeft(QString::fromStdString(
            timeLeft.update(progress.sent, progress.total, clock.timeOfDay(), progress.secondsAfter)));
}

void MainWindow::jobWaiting(JobPrompt)
{
    placeFocus();
}

void MainWindow::jobEnded(const JobResult&)
{
    // The estimate is reset, so the next job does not inherit this job's rate.
    timeLeft.reset();
    showTimeLeft({});
    placeFocus();
}

bool MainWindow::mayClose()
{
    // With no unit being talked to, closing never asks.
    if (!core.talkingToUnit())
        return true;
    if (!closeQuestion(closeQuestionText(core.unitStage())))
        return false;
    // The upload may have ended by itself while the question was open.
    if (core.talkingToUnit())
        core.InterruptJob();
    return true;
}

void MainWindow::activate()
{
    // showEvent comes with every show, so the start-up runs only on the first.
    if (activated)
        return;
    activated = true;
    runGuarded([this] { core.FormActivate(); });
    if (tickTimer && core.Timer1Enabled())
        timer.start();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    activate();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeading();
}

void MainWindow::fitHeading()
{
    // Where the screen and the heading do not both fit, the heading goes
    // whole: a title cut at the top edge helps nobody.
    QWidget* title = widgets.at(&core.View.Label5);
    QLayout* pageLayout = screenArea->widget()->layout();
    const int headingHeight =
        logo->minimumSizeHint().height() + title->height() + 2 * pageLayout->spacing();
    // A hidden heading is missing from the layout's minimum, so its height is added back to judge
    // whether it would fit. With a minimum of 500 and a heading of 100, it returns only once the
    // area is at least 600 high, which stops it from flickering.
    const int least = pageLayout->minimumSize().height() + (title->isVisibleTo(this) ? 0 : headingHeight);
    const bool fits = least <= screenArea->height();
    logo->setVisible(fits);
    title->setVisible(fits);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // F1 is the Help button: the help at the topic of the screen shown.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // F1 goes through the core, which picks the topic, just as the Help button does.
        runGuarded([this] { core.showHelp(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The same question the Close button asks. A no keeps the window open.
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // Closing by the frame skips the Close button, but not the capture file.
    if (core.CaptureEnabled())
        core.CloseCapture();
    // The timer stops, so no tick reaches the core after closing.
    timer.stop();
    event->accept();
}

void MainWindow::runGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(error.what()), QMessageBox::Ok);
    }
}
