#include "app/gui/StationWindow.h"

#include "app/gui/ElidedLabel.h"
#include "app/gui/HelpWindow.h"
#include "app/gui/QuestionBox.h"
#include "app/gui/StationTile.h"
#include "firmware/FileHandle.h"
#include "firmware/UploadRecordFile.h"
#include "jobs/HostName.h"
#include "jobs/SequencerTick.h"
#include "records/RecordUrl.h"
#include "serial/PortMap.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const char* const jumperText = "Fit the jumpers on JP2 and JP3 of every unit, turn them on, then press OK to proceed";

// A job's errors go to its tile; the preparation's to the header. Nothing
// here opens a window of its own: eight ports must not stack eight boxes.
class StationUi : public UserInterface {
public:
    // file: what the job's file dialog is answered with.
    StationUi(std::string file, std::function<void(const std::string&)> report,
              std::function<bool(const std::string&)> convert)
        : file(std::move(file)), report(std::move(report)), convert(std::move(convert))
    {
    }
    void showError(const std::string& message) override { report(message); }
    void showHelp(int) override {}
    std::optional<ChosenFile> chooseFile(const std::string&) override
    {
        if (file.empty())
            return std::nullopt;
        return ChosenFile{file, {}};
    }
    bool convertAnyway(const std::string& fault) override { return convert && convert(fault); }
    void showWarning(const std::string& text) override { report(text); }
    void closeMainWindow() override {}

private:
    std::string file;
    std::function<void(const std::string&)> report;
    std::function<bool(const std::string&)> convert;
};


QString fileName(const std::string& path)
{
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

} // namespace

StationWindow::StationWindow(Services given, QWidget* parent) : QWidget(parent), services(std::move(given))
{
    setObjectName("StationWindow");
    setWindowTitle("Flash upload station");
    if (!services.question) {
        services.question = [this](const QString& text) { return askYesNo(this, windowTitle(), text); };
    }
    if (!services.askJumpers) {
        services.askJumpers = [this](const QString& text, std::function<void()> ready, std::function<void()> cancel) {
            // Open, not exec: the other ports keep ticking meanwhile.
            auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text,
                                        QMessageBox::Ok | QMessageBox::Cancel, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            connect(box, &QMessageBox::finished, this, [ready, cancel](int result) {
                if (result == QMessageBox::Ok)
                    ready();
                else
                    cancel();
            });
            box->open();
        };
    }
    if (!services.listPorts)
        services.listPorts = stationPortChoices;
    if (!services.sendRecords) {
        services.sendRecords = [log = services.logPath](const std::string& url) {
            return std::make_unique<records::JournalSender>(log, url);
        };
    }
    if (!services.hostName)
        services.hostName = hostName;
    if (!services.showHelp) {
        services.showHelp = [this](int topic) {
            if (!help)
                help = new HelpWindow(this);
            help->showTopic(topic);
        };
    }
    buildWidgets();
    loadChoices();
    timer.setInterval(SequencerTick);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    // The sender tries every few seconds; the header follows it.
    recordsTimer.setInterval(1000);
    connect(&recordsTimer, &QTimer::timeout, this, [this] { showRecords(); });
    render();
}

StationWindow::~StationWindow()
{
    timer.stop();
    current.reset();
}

void StationWindow::buildWidgets()
{
    pages = new QStackedWidget(this);
    setupPage = buildSetup();
    auto* tileArea = new QScrollArea(this);
    tileArea->setObjectName("TileArea");
    tileArea->setWidgetResizable(true);
    tileArea->setFrameShape(QFrame::NoFrame);
    tilePage = new QWidget;
    tileGrid = new QGridLayout(tilePage);
    tileGrid->setContentsMargins(0, 0, 0, 0);
    tileGrid->setSpacing(8);
    tileArea->setWidget(tilePage);
    pages->addWidget(setupPage);
    pages->addWidget(tileArea);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(buildHeader());
    layout->addWidget(pages, 1);

    // Enter presses the focused button, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);
    showButtons();
}

QWidget* StationWindow::buildHeader()
{
    auto* header = new QFrame(this);
    header->setObjectName("StationHeader");
    header->setFrameShape(QFrame::StyledPanel);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    totals = new QLabel(header);
    totals->setObjectName("StationTotals");
    QFont big = totals->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    totals->setFont(big);
    totals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    firmwareLine = new ElidedLabel(header);
    firmwareLine->setObjectName("StationFirmware");
    logLine = new ElidedLabel(header);
    logLine->setObjectName("StationLog");
    logLine->setFullText("Log: " + QString::fromStdString(services.logPath));
    message = new ElidedLabel(header);
    message->setObjectName("StationMessage");
    for (QWidget* w : std::initializer_list<QWidget*>{totals, firmwareLine, logLine, message})
        text->addWidget(w);

    setupButton = new QPushButton("Set&up", header);
    setupButton->setObjectName("SetupButton");
    startButton = new QPushButton("&Start  (F5)", header);
    startButton->setObjectName("StartButton");
    stopButton = new QPushButton("S&top  (F5)", header);
    stopButton->setObjectName("StopButton");
    for (QPushButton* b : {startButton, stopButton}) {
        QFont font = b->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.4);
        b->setFont(font);
        b->setMinimumHeight(44);
    }
    connect(setupButton, &QPushButton::clicked, this, [this] {
        pages->setCurrentWidget(setupPage);
        showButtons();
    });
    connect(startButton, &QPushButton::clicked, this, [this] { startStation(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { stopStation(); });

    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addLayout(text, 1);
    layout->addWidget(setupButton);
    layout->addWidget(startButton);
    layout->addWidget(stopButton);
    return header;
}

QWidget* StationWindow::buildSetup()
{
    auto* page = new QWidget(this);
    page->setObjectName("StationSetup");
    jobBox = new QComboBox(page);
    jobBox->setObjectName("JobBox");
    jobBox->addItems({"Software upload", "Factory"});
    fileLabel = new ElidedLabel(page);
    fileLabel->setObjectName("FirmwareLabel");
    chooseButton = new QPushButton("&Choose file...", page);
    chooseButton->setObjectName("ChooseFileButton");
    baudBox = new QComboBox(page);
    baudBox->setObjectName("BaudBox");
    for (const std::string& rate : stationBaudRates())
        baudBox->addItem(QString::fromStdString(rate));
    fastBox = new QCheckBox("&Fast transfer", page);
    fastBox->setObjectName("FastBox");
    ports = new PortList(page);
    auto* refresh = new QPushButton("&Refresh ports", page);
    refresh->setObjectName("RefreshPortsButton");
    auto* pathEdit = new QLineEdit(page);
    pathEdit->setObjectName("PortPathEdit");
    pathEdit->setPlaceholderText("Another device path, e.g. /dev/serial/by-id/... or a unitsim link");
    auto* add = new QPushButton("&Add port", page);
    add->setObjectName("AddPortButton");

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel, 1);
    fileRow->addWidget(chooseButton);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(refresh);
    addRow->addWidget(pathEdit, 1);
    addRow->addWidget(add);
    auto* portRow = new QVBoxLayout;
    portRow->addWidget(ports, 1);
    portRow->addLayout(addRow);

    stationEdit = new QLineEdit(page);
    stationEdit->setObjectName("StationNameEdit");
    stationEdit->setPlaceholderText(QString::fromStdString(services.hostName()));
    operatorEdit = new QLineEdit(page);
    operatorEdit->setObjectName("OperatorEdit");
    workOrderEdit = new QLineEdit(page);
    workOrderEdit->setObjectName("WorkOrderEdit");
    databaseEdit = new QLineEdit(page);
    databaseEdit->setObjectName("DatabaseEdit");
    databaseEdit->setPlaceholderText("None: the log only. A libpq URL, e.g. postgresql://bench@db.factory/units");
    // The three names share a row: the setup must fit a 600-pixel screen.
    auto* namesRow = new QHBoxLayout;
    namesRow->addWidget(stationEdit, 1);
    auto addName = [page, namesRow](const QString& caption, QLineEdit* edit) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(edit);
        namesRow->addWidget(label);
        namesRow->addWidget(edit, 1);
    };
    addName("Op&erator:", operatorEdit);
    addName("&Work order:", workOrderEdit);

    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow("&Job:", jobBox);
    form->addRow("Firmware:", fileRow);
    form->addRow("&Baud rate:", baudBox);
    form->addRow("", fastBox);
    form->addRow("&Ports:", portRow);
    form->addRow("Statio&n:", namesRow);
    form->addRow("&Database:", databaseEdit);
    for (QWidget* w : std::initializer_list<QWidget*>{jobBox, baudBox, databaseEdit}) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(w)))
            label->setBuddy(w);
    }
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(portRow)))
        label->setBuddy(ports);
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(namesRow)))
        label->setBuddy(stationEdit);

    connect(jobBox, &QComboBox::currentIndexChanged, this, [this] { jobChanged(); });
    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseFirmware(); });
    connect(refresh, &QPushButton::clicked, this, [this] { refreshPorts(); });
    auto addPort = [this, pathEdit] {
        const std::string path = pathEdit->text().trimmed().toStdString();
        if (!serial::isDevicePathText(path)) {
            showMessage("Port " + pathEdit->text() + ": give a device path");
            return;
        }
        std::vector<std::string> ticked = ports->tickedPaths();
        ticked.push_back(path);
        ports->setChoices(services.listPorts(ticked), ticked);
        pathEdit->clear();
        showMessage({}, false);
    };
    connect(add, &QPushButton::clicked, this, addPort);
    connect(pathEdit, &QLineEdit::returnPressed, this, addPort);
    return page;
}

void StationWindow::loadChoices()
{
    std::string note;
    const StationChoices c = readStationChoices(services.programDir + "station.txt", note);
    jobBox->setCurrentIndex(c.factory ? 1 : 0);
    baudBox->setCurrentText(QString::fromStdString(c.baud));
    fastBox->setChecked(c.fast);
    file = c.file;
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
    ports->setChoices(services.listPorts(c.ports), c.ports);
    stationEdit->setText(QString::fromStdString(c.stationName));
    operatorEdit->setText(QString::fromStdString(c.operatorName));
    workOrderEdit->setText(QString::fromStdString(c.workOrder));
    databaseEdit->setText(QString::fromStdString(c.recordsUrl));
    jobChanged();
    if (!note.empty())
        showMessage(QString::fromStdString(note));
}

StationChoices StationWindow::choices() const
{
    StationChoices c;
    c.file = file;
    c.factory = jobBox->currentIndex() == 1;
    c.baud = baudBox->currentText().toStdString();
    c.fast = fastBox->isChecked();
    c.ports = ports->tickedPaths();
    c.stationName = stationEdit->text().trimmed().toStdString();
    c.operatorName = operatorEdit->text().trimmed().toStdString();
    c.workOrder = workOrderEdit->text().trimmed().toStdString();
    c.recordsUrl = databaseEdit->text().trimmed().toStdString();
    return c;
}

void StationWindow::refreshPorts()
{
    const std::vector<std::string> ticked = ports->tickedPaths();
    ports->setChoices(services.listPorts(ticked), ticked);
}

void StationWindow::chooseFirmware()
{
    if (!services.chooseFile)
        return;
    const std::string chosen = services.chooseFile();
    if (chosen.empty())
        return;
    file = chosen;
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
}

void StationWindow::showFirmware(const std::string& recordFile)
{
    fileInfo.clear();
    QString text;
    if (jobBox->currentIndex() == 1) {
        text = "The factory job sends its own built-in firmware";
    } else if (file.empty()) {
        text = "No file chosen";
    } else {
        text = fileName(file);
        if (recordFile.empty()) {
            text += "  (records and checksum once converted, at Start)";
        } else {
            try {
                const firmware::RecordSnapshot records = firmware::ReadRecordFile(recordFile);
                fileInfo = std::to_string(records.blockTotal()) + " records, checksum " + records.trailer();
                text += "  " + QString::fromStdString(fileInfo);
            } catch (const std::exception& error) {
                text += "  " + QString::fromStdString(error.what());
            }
        }
    }
    fileLabel->setFullText(text);
    fileLabel->setToolTip(QString::fromStdString(file));
    QString line = text;
    if (jobBox->currentIndex() == 0)
        line += "   " + baudBox->currentText() + " baud" + (fastBox->isChecked() ? ", fast transfer" : "");
    firmwareLine->setFullText(line);
}

void StationWindow::jobChanged()
{
    const bool upload = jobBox->currentIndex() == 0;
    chooseButton->setEnabled(upload && !running());
    baudBox->setEnabled(upload && !running());
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
}

bool StationWindow::running() const
{
    return current && !current->finished();
}

void StationWindow::showMessage(const QString& text, bool error)
{
    message->setStyleSheet(error ? "color: #b00020; font-weight: bold;" : "");
    message->setFullText(text);
}

QString StationWindow::messageText() const
{
    return message->fullText();
}

QString StationWindow::totalsText() const
{
    return totals->text();
}

QString StationWindow::firmwareText() const
{
    return firmwareLine->fullText();
}

QString StationWindow::logText() const
{
    return logLine->fullText();
}

void StationWindow::chooseDatabase(const std::string& url)
{
    if (url != recordsUrl || (!url.empty() && !recordsSender)) {
        // The old sender's last try first: its units belong to its database.
        recordsSender.reset();
        recordsUrl = url;
        if (!url.empty())
            recordsSender = services.sendRecords(url);
    }
    if (recordsSender && services.tickTimer)
        recordsTimer.start();
    else
        recordsTimer.stop();
    showRecords();
}

void StationWindow::showRecords()
{
    QString text = "Log: " + QString::fromStdString(services.logPath);
    QString reason;
    if (recordsSender) {
        const std::string note = records::waitingNote(recordsSender->waiting());
        text += note.empty() ? QString("   Database: up to date") : "   " + QString::fromStdString(note);
        reason = QString::fromStdString(recordsSender->failure());
    }
    logLine->setFullText(text);
    logLine->setToolTip(reason);
}

void StationWindow::showButtons()
{
    const bool on = running();
    startButton->setEnabled(!on);
    stopButton->setEnabled(on);
    setupButton->setEnabled(!on && pages->currentWidget() != setupPage);
    setupPage->setEnabled(!on);
}

void StationWindow::toggle()
{
    if (running())
        stopStation();
    else
        startStation();
}

void StationWindow::startStation()
{
    if (running())
        return;
    const StationChoices c = choices();
    const bool upload = !c.factory;
    if (c.ports.empty()) {
        showMessage("Tick the ports to use in the setup");
        pages->setCurrentWidget(setupPage);
        showButtons();
        return;
    }
    try {
        if (upload && c.file.empty())
            throw std::runtime_error("Choose the firmware file in the setup");
        if (upload)
            firmware::CheckInputFile(c.file);
        firmware::CheckAppendable(services.logPath);
        if (const std::string why = records::refusedUrl(c.recordsUrl); !why.empty())
            throw std::runtime_error("Database: " + why);
    } catch (const std::exception& error) {
        showMessage(QString::fromStdString(error.what()));
        pages->setCurrentWidget(setupPage);
        showButtons();
        return;
    }
    std::string error;
    std::vector<StationPort> given = resolveStationPorts(c.ports, [](int) { return std::string(); }, error);
    if (!error.empty()) {
        showMessage(QString::fromStdString(error));
        return;
    }
    showMessage({}, false);
    try {
        writeStationChoices(services.programDir + "station.txt", c);
    } catch (const std::exception& e) {
        // The run goes on; only the setup is not kept for next time.
        showMessage(QString::fromStdString(e.what()));
    }

    Station::Settings settings;
    settings.job.kind = upload ? JobRunner::Kind::Upload : JobRunner::Kind::Factory;
    settings.job.file = upload ? c.file : std::string();
    settings.job.baud = upload ? c.baud : std::string();
    settings.job.fast = c.fast;
    settings.job.seconds = services.seconds;
    settings.job.tags.station = c.stationName.empty() ? services.hostName() : c.stationName;
    settings.job.tags.operatorName = c.operatorName;
    settings.job.tags.workOrder = c.workOrder;
    settings.continuous = true;
    settings.devicePresent = services.devicePresent;
    settings.clock = services.clock;
    settings.logPath = services.logPath;
    settings.version = services.version;

    chooseDatabase(c.recordsUrl);
    current.reset();
    stopAsked = false;
    runNotice.clear();
    makeTiles(given, ports->tickedChoices());
    preparedFile.clear();
    startSeconds = services.seconds ? services.seconds() : 0;
    StationFrontEnd& frontEnd = *this;
    current = std::make_unique<Station>(settings, std::move(given), services.makeForm, frontEnd, [](int) {});
    pages->setCurrentIndex(1);
    current->start();
    if (services.tickTimer && !current->finished())
        timer.start();
    render();
}

void StationWindow::makeTiles(const std::vector<StationPort>& given, const std::vector<PortChoice>& chosen)
{
    for (Tile& t : tiles)
        delete t.widget;
    tiles.clear();
    const int count = static_cast<int>(given.size());
    // Two rows for up to eight tiles; more go on in rows of four.
    const int columns = count <= 2 ? count : count <= 8 ? (count + 1) / 2 : 4;
    for (int i = 0; i < count; ++i) {
        const PortChoice& c = chosen.at(static_cast<std::size_t>(i));
        const QString title = QString::fromStdString(c.device);
        QString subtitle = c.serialNumber.empty() ? QString("No USB serial number")
                                                  : "USB serial number " + QString::fromStdString(c.serialNumber);
        if (!c.byIdPath.empty())
            subtitle += "  " + fileName(c.byIdPath);
        Tile t;
        t.model = std::make_unique<UnitTile>(services.seconds);
        t.widget = new StationTile(title, subtitle, tilePage);
        t.widget->setObjectName(QString("Tile%1").arg(i + 1));
        t.widget->setDevicePath(QString::fromStdString(given.at(static_cast<std::size_t>(i)).device));
        tileGrid->addWidget(t.widget, i / columns, i % columns);
        tiles.push_back(std::move(t));
    }
    for (int column = 0; column < 4; ++column)
        tileGrid->setColumnStretch(column, column < columns ? 1 : 0);
}

void StationWindow::stopStation()
{
    if (!running())
        return;
    // Set first: the station may end inside stop().
    stopAsked = true;
    current->stop();
    if (running() && current->unitsInWork() > 0)
        mayLeaveUnits("Stopping", "Stop anyway");
    if (running())
        showMessage("Stopping: each port with a unit stops once its unit is done", false);
    render();
}

bool StationWindow::mayLeaveUnits(const QString& leaving, const QString& anyway)
{
    // Worded as the single-unit window's Close, for the furthest stage.
    int writing = 0;
    int written = 0;
    for (std::size_t i = 0; i < current->size(); ++i) {
        const JobControls* form = current->form(i);
        if (!form || current->portState(i) != Station::PortState::Running)
            continue;
        writing += form->unitStage() == JobControls::UnitStage::Writing;
        written += form->unitStage() == JobControls::UnitStage::Written;
    }
    const int units = current->unitsInWork();
    const bool one = units == 1;
    QString text;
    if (writing > 0)
        text = (one ? QString("An upload is running. ") : QString("%1 uploads are running. ").arg(units)) + leaving +
               (one ? " now leaves the unit" : " now leaves those units") + " without working firmware. ";
    else if (written > 0)
        text = (one ? QString("The firmware is written. ") : QString("The firmware of %1 units is written. ").arg(units)) +
               leaving + " now only skips the check of the unit's memory checksum. ";
    else
        text = (one ? QString("A job is running, but nothing has been written to the unit yet. ")
                    : QString("%1 jobs are running, but nothing has been written to those units yet. ").arg(units));
    text += anyway + "?";
    if (!services.question(text))
        return false;
    // The units may have ended by themselves while the question was open.
    if (running())
        current->interrupt();
    return true;
}

void StationWindow::tick()
{
    if (ticking || !current)
        return;
    ticking = true;
    if (!current->finished())
        current->tick();
    ticking = false;
    render();
}

void StationWindow::render()
{
    if (!current) {
        totals->setText("Passed 0   Failed 0");
        showButtons();
        return;
    }
    if (preparedFile.empty() && !current->uploadFile().empty() && jobBox->currentIndex() == 0) {
        preparedFile = current->uploadFile();
        showFirmware(preparedFile);
    }
    for (std::size_t i = 0; i < tiles.size() && i < current->size(); ++i) {
        Tile& t = tiles[i];
        const JobControls* form = current->form(i);
        t.model->update(current->portState(i), form ? form->unitStage() : JobControls::UnitStage::Idle);
        t.widget->render(*t.model);
    }
    totals->setText(countsText());
    showRecords();
    showButtons();
}

QString StationWindow::countsText() const
{
    StationSummary summary = current->summary();
    if (!current->finished() && services.seconds)
        summary.seconds = services.seconds() - startSeconds;
    QString text = QString("Passed %1   Failed %2").arg(summary.passed()).arg(summary.failed());
    // Short enough for the header of a 1024-pixel screen.
    if (summary.firstPassYield())
        text += "   First-pass yield " + QString::fromStdString(summary.firstPassYieldText());
    if (summary.unitsPerHour() > 0)
        text += "   " + QString::fromStdString(summary.unitsPerHourText()) + " passed/h";
    return text;
}

std::size_t StationWindow::indexOf(const StationPort* port) const
{
    for (std::size_t i = 0; current && i < current->size(); ++i) {
        if (&current->port(i) == port)
            return i;
    }
    return tiles.size();
}

std::unique_ptr<UserInterface> StationWindow::makeUi(const StationPort* port, const std::string& file)
{
    if (!port) {
        return std::make_unique<StationUi>(
            file,
            [this](const std::string& text) { showMessage(QString::fromStdString(text)); },
            [this](const std::string& fault) {
                return services.question(QString::fromStdString(fault) + "\n\nConvert it anyway?");
            });
    }
    const std::size_t i = indexOf(port);
    return std::make_unique<StationUi>(
        file,
        [this, i](const std::string& text) {
            if (i < tiles.size())
                tiles[i].model->error(text);
        },
        nullptr);
}

std::unique_ptr<JobRunner::View> StationWindow::watchJob(const StationPort* port, const JobControls*)
{
    const std::size_t i = port ? indexOf(port) : tiles.size();
    return i < tiles.size() ? tiles[i].model->watch() : nullptr;
}

void StationWindow::askToProceed(std::function<void()> ready)
{
    services.askJumpers(jumperText, std::move(ready), [this] { stopStation(); });
}

void StationWindow::portAbsent(std::size_t port)
{
    if (port < tiles.size())
        tiles[port].model->error(absentPortText(current->port(port)));
}

void StationWindow::portStopped(std::size_t port, const std::string& reason)
{
    if (port < tiles.size())
        tiles[port].model->portStopped(reason);
}

void StationWindow::unitEnded(std::size_t port, const StationRow& row)
{
    if (port < tiles.size())
        tiles[port].model->unitEnded(row, current->summary().ports.at(port));
}

void StationWindow::notice(const std::string& text)
{
    runNotice = QString::fromStdString(text);
    showMessage(runNotice);
}

void StationWindow::stationEnded(int)
{
    timer.stop();
    // "Stopping" held only while ports finished their units.
    if (stopAsked) {
        const QString stopped = "Stopped   " + countsText();
        showMessage(runNotice.isEmpty() ? stopped : stopped + "   " + runNotice, !runNotice.isEmpty());
    }
    // The end comes inside a call of the station; the screen follows after.
    QTimer::singleShot(0, this, [this] { render(); });
}

int StationWindow::helpTopic() const
{
    // The help has no topic of the station's own: those of the single-unit
    // window's screens for the same work.
    constexpr int choosingFile = 3;
    constexpr int uploading = 4;
    constexpr int factory = 9;
    if (jobBox->currentIndex() == 1)
        return factory;
    return pages->currentWidget() == setupPage ? choosingFile : uploading;
}

void StationWindow::keyPressEvent(QKeyEvent* event)
{
    // One key starts and stops; no control of the window takes it first.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        toggle();
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        services.showHelp(helpTopic());
        return;
    }
    QWidget::keyPressEvent(event);
}

void StationWindow::closeEvent(QCloseEvent* event)
{
    if (running()) {
        // A no leaves the station running as it was.
        if (current->unitsInWork() > 0 && !mayLeaveUnits("Closing", "Close anyway")) {
            event->ignore();
            return;
        }
        if (running())
            current->interrupt();
    }
    timer.stop();
    event->accept();
}
