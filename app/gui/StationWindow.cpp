/*
 * Runs several ports at once as one station, with a setup page, a page of tiles, and a header
 * holding totals, the shift chart, the records state and Start and Stop. The setup is read from
 * station.txt first; if a profile is given, each field the profile sets then overrides it, and a
 * locked profile keeps the window on the tiles until it is unlocked. Start checks the setup,
 * writes station.txt, builds a Station with this window as its front end, and drives it from a
 * timer through tick(). The Station calls back through makeUi, watchJob, unitEnded, portStopped,
 * alert and stationEnded, which feed the tile models and shift figures. render copies all of these
 * to the screen.
 */
#include "app/gui/StationWindow.h"

#include "app/gui/ElidedLabel.h"
#include "app/gui/HelpWindow.h"
#include "app/gui/PassphraseHash.h"
#include "app/gui/QuestionBox.h"
#include "app/gui/ShiftChart.h"
#include "app/gui/StationTile.h"
#include "firmware/FileSha256.h"
#include "records/UnitReport.h"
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
#include <QInputDialog>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// The text that askToProceed shows through askJumpers; Cancel there stops the station.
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
    // Errors and warnings both go to report. For a port's UI that is its tile; for the
    // preparation's UI it is the header message.
    void showError(const std::string& message) override { report(message); }
    // Does nothing: on this window, F1 is what opens the help.
    void showHelp(int) override {}
    std::optional<ChosenFile> chooseFile(const std::string&) override
    {
        // Without a file this answers like a cancelled dialog. Otherwise it gives the station's
        // file, with the second member left empty.
        if (file.empty())
            return std::nullopt;
        return ChosenFile{file, {}};
    }
    // Without a convert function the answer is no, so a port's own job never converts a faulty
    // file.
    bool convertAnyway(const std::string& fault) override { return convert && convert(fault); }
    void showWarning(const std::string& text) override { report(text); }
    void closeMainWindow() override {}

private:
    std::string file;
    std::function<void(const std::string&)> report;
    std::function<bool(const std::string&)> convert;
};


// Bold, and larger by factor: what the header makes stand out.
void setBoldLarger(QWidget* widget, qreal factor)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}

QString fileName(const std::string& path)
{
    // Keeps only the last component, e.g. "/dev/serial/by-id/usb-X" gives "usb-X".
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

} // namespace

StationWindow::StationWindow(Services given, QWidget* parent) : QWidget(parent), services(std::move(given))
{
    setObjectName("StationWindow");
    setWindowTitle("Flash upload station");
    // Each default below fills a service only when the caller left it empty, so a service the
    // caller gave is kept.
    if (!services.question) {
        services.question = [this](const QString& text) { return askYesNo(this, windowTitle(), text); };
    }
    if (!services.askJumpers) {
        services.askJumpers = [this](const QString& text, std::function<void()> ready, std::function<void()> cancel) {
            // Open, not exec: the other ports keep ticking meanwhile.
            auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), text,
                                        QMessageBox::Ok | QMessageBox::Cancel, this);
            // The box deletes itself once it closes. finished fires with its result: OK calls
            // ready, and any other answer (Cancel, Escape or the close button) calls cancel.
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
        // The log path is copied when this default is made, so every sender gets the path the
        // services held at construction.
        services.sendRecords = [log = services.logPath](const std::string& url) {
            return std::make_unique<records::JournalSender>(log, url);
        };
    }
    if (!services.hostName)
        services.hostName = hostName;
    if (!services.showHelp) {
        services.showHelp = [this](int topic) {
            // Made on first use and owned by the window; later help requests reuse the same
            // window.
            if (!help)
                help = new HelpWindow(this);
            help->showTopic(topic);
        };
    }
    // The shift begins with the window.
    shift = ShiftFigures(services.seconds ? services.seconds() : 0);
    // Widgets come first: loadChoices fills them and render reads them.
    buildWidgets();
    loadChoices();
    timer.setInterval(SequencerTick);
    // PreciseTimer keeps the station's steps at the SequencerTick interval rather than letting Qt
    // coarsen it.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    // The sender tries every few seconds; the header follows it.
    recordsTimer.setInterval(1000);
    connect(&recordsTimer, &QTimer::timeout, this, [this] { showRecords(); });
    render();
}

// The timer stops first, so no tick reaches the station while it is being destroyed.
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
    // Nothing there to operate: the keyboard goes from Start to Stop.
    tileArea->setFocusPolicy(Qt::NoFocus);
    tilePage = new QWidget;
    tileGrid = new QGridLayout(tilePage);
    tileGrid->setContentsMargins(0, 0, 0, 0);
    tileGrid->setSpacing(8);
    tileArea->setWidget(tilePage);
    // Index 0 is the setup and index 1 the tile area; every setCurrentIndex(1) in this window
    // means the tiles.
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
    // Sets Start, Stop and Setup for the idle window before any choices are loaded.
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
    setBoldLarger(totals, 1.6);
    totals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    firmwareLine = new ElidedLabel(header);
    firmwareLine->setObjectName("StationFirmware");
    logLine = new ElidedLabel(header);
    logLine->setObjectName("StationLog");
    // Only a first text: showRecords rewrites this line with the database state on each render.
    logLine->setFullText("Log: " + QString::fromStdString(services.logPath));
    message = new ElidedLabel(header);
    message->setObjectName("StationMessage");
    shiftLine = new ElidedLabel(header);
    shiftLine->setObjectName("StationShift");
    serialRow = new QWidget(header);
    serialEdit = new QLineEdit(serialRow);
    serialEdit->setObjectName("SerialEdit");
    serialEdit->setPlaceholderText("Scan or type, then Enter; a port's name first sends it to that port");
    auto* serialLabel = new QLabel("Serial &number:", serialRow);
    serialLabel->setBuddy(serialEdit);
    auto* serialLayout = new QHBoxLayout(serialRow);
    serialLayout->setContentsMargins(0, 0, 0, 0);
    serialLayout->addWidget(serialLabel);
    serialLayout->addWidget(serialEdit, 1);
    // Hidden until a loaded profile's serial policy is other than none.
    serialRow->hide();
    connect(serialEdit, &QLineEdit::returnPressed, this, [this] {
        const QString line = serialEdit->text();
        // Cleared before handling, so a scanner's next code starts in an empty field even when
        // enterSerial shows an error.
        serialEdit->clear();
        enterSerial(line);
    });
    for (QWidget* w : std::initializer_list<QWidget*>{totals, shiftLine, firmwareLine, logLine, message, serialRow})
        text->addWidget(w);
    chart = new ShiftChart(header);

    setupButton = new QPushButton("Set&up", header);
    setupButton->setObjectName("SetupButton");
    startButton = new QPushButton("&Start  (F5)", header);
    startButton->setObjectName("StartButton");
    stopButton = new QPushButton("S&top  (F5)", header);
    stopButton->setObjectName("StopButton");
    for (QPushButton* b : {startButton, stopButton}) {
        setBoldLarger(b, 1.4);
        b->setMinimumHeight(44);
    }
    unlockButton = new QPushButton("Un&lock...", header);
    unlockButton->setObjectName("UnlockButton");
    // Shown only while the profile is locked; showButtons keeps it so.
    unlockButton->hide();
    resetButton = new QPushButton("&Reset counts", header);
    resetButton->setObjectName("ResetCountsButton");
    connect(unlockButton, &QPushButton::clicked, this, [this] { unlock(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { resetCounts(); });
    // Back to the setup page; showButtons then disables this button while that page is shown.
    connect(setupButton, &QPushButton::clicked, this, [this] {
        pages->setCurrentWidget(setupPage);
        showButtons();
    });
    connect(startButton, &QPushButton::clicked, this, [this] { startStation(); });
    connect(stopButton, &QPushButton::clicked, this, [this] { stopStation(); });

    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addLayout(text, 1);
    // The lot beside the chart: the totals' line has no room for it on a
    // 1024-pixel screen.
    auto* shiftColumn = new QVBoxLayout;
    lotLine = new QLabel(header);
    lotLine->setObjectName("StationLot");
    setBoldLarger(lotLine, 1.3);
    lotLine->setAlignment(Qt::AlignCenter);
    // render shows it only while the run's lot is above 0.
    lotLine->hide();
    shiftColumn->addWidget(lotLine);
    shiftColumn->addWidget(chart);
    layout->addLayout(shiftColumn);
    auto* small = new QVBoxLayout;
    small->addWidget(unlockButton);
    small->addWidget(resetButton);
    small->addWidget(setupButton);
    layout->addLayout(small);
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
    // Index 0 is the upload and index 1 the factory job. Every currentIndex() test in this window
    // assumes this order.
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
    // The placeholder shows the host name, which a record takes as the station name when the field
    // is left empty.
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

    // The profile's own settings, with a profile only.
    profileRow = new QWidget(page);
    lotBox = new QSpinBox(profileRow);
    lotBox->setObjectName("LotBox");
    // 0 shows as "no lot". The value goes to the profile and to the run as it is.
    lotBox->setRange(0, 10'000'000);
    lotBox->setSpecialValueText("no lot");
    serialsBox = new QComboBox(profileRow);
    serialsBox->setObjectName("SerialsBox");
    // The index is cast to SerialPolicy when a profile is loaded, a run starts and a profile is
    // saved, so these items must keep the order of that enum.
    serialsBox->addItems({"none", "optional", "required"});
    auto* save = new QPushButton("Sa&ve profile", profileRow);
    save->setObjectName("SaveProfileButton");
    auto* lock = new QPushButton("Loc&k with passphrase...", profileRow);
    lock->setObjectName("LockButton");
    auto* profileLayout = new QHBoxLayout(profileRow);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    auto* lotLabel = new QLabel("L&ot:", profileRow);
    lotLabel->setBuddy(lotBox);
    auto* serialsLabel = new QLabel("Serial n&umbers:", profileRow);
    serialsLabel->setBuddy(serialsBox);
    for (QWidget* w : std::initializer_list<QWidget*>{lotLabel, lotBox, serialsLabel, serialsBox})
        profileLayout->addWidget(w);
    profileLayout->addStretch(1);
    profileLayout->addWidget(save);
    profileLayout->addWidget(lock);
    form->addRow("Profile:", profileRow);
    // Without a profile path, the row and its form label are hidden, and Save and Lock are never
    // reached.
    profileRow->setVisible(!services.profilePath.empty());
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(profileRow)))
        label->setVisible(!services.profilePath.empty());
    connect(save, &QPushButton::clicked, this, [this] { saveProfile(); });
    connect(lock, &QPushButton::clicked, this, [this] { lockProfile(); });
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
    // A valid path is ticked along with those already ticked, and the list is rebuilt so the new
    // port appears with its details. Text that is not a device path leaves the list as it was and
    // shows why.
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

// Reads station.txt first and the profile over it. A note from station.txt shows in the header,
// and loadProfile may then replace it with its own message.
void StationWindow::loadChoices()
{
    std::string note;
    const StationChoices c = readStationChoices(services.programDir + "station.txt", note);
    jobBox->setCurrentIndex(c.factory ? 1 : 0);
    baudBox->setCurrentText(QString::fromStdString(c.baud));
    fastBox->setChecked(c.fast);
    file = c.file;
    // A file that is not a record file is converted at Start, so no record count or checksum is
    // shown for it yet.
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
    ports->setChoices(services.listPorts(c.ports), c.ports);
    stationEdit->setText(QString::fromStdString(c.stationName));
    operatorEdit->setText(QString::fromStdString(c.operatorName));
    workOrderEdit->setText(QString::fromStdString(c.workOrder));
    databaseEdit->setText(QString::fromStdString(c.recordsUrl));
    // Called even when the job index did not change: no signal comes then, yet the buttons and the
    // firmware line must still follow the loaded choices.
    jobChanged();
    if (!note.empty())
        showMessage(QString::fromStdString(note));
    if (!services.profilePath.empty())
        loadProfile();
}

void StationWindow::loadProfile()
{
    const std::string& path = services.profilePath;
    // The error_code form makes a path that cannot be checked count as missing instead of
    // throwing.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
        // A new profile: the engineer's setup, saved there.
        profile = StationProfile{};
        showMessage(QString::fromStdString("New profile " + path + ": set up the station and press Save profile"),
                    false);
        return;
    }
    try {
        profile = readStationProfile(path);
    } catch (const std::exception& e) {
        // Nothing may run on a profile that cannot be read: not even the
        // setup of station.txt, which the line did not choose.
        profileError = e.what();
        showMessage(QString::fromStdString(profileError));
        return;
    }
    const StationProfile& p = *profile;
    // Only the fields the profile sets override the station.txt values already shown. Its lot and
    // serial policy always apply.
    if (p.job)
        jobBox->setCurrentIndex(*p.job == "factory" ? 1 : 0);
    if (p.firmware)
        file = firmwarePath(p, path);
    if (p.baud)
        baudBox->setCurrentText(QString::fromStdString(*p.baud));
    if (p.fast)
        fastBox->setChecked(*p.fast);
    if (!p.ports.empty())
        ports->setChoices(services.listPorts(p.ports), p.ports);
    if (p.station)
        stationEdit->setText(QString::fromStdString(*p.station));
    if (p.workOrder)
        workOrderEdit->setText(QString::fromStdString(*p.workOrder));
    lotBox->setValue(p.lot);
    serialsBox->setCurrentIndex(static_cast<int>(p.serials));
    serialRow->setVisible(p.serials != SerialPolicy::None);
    // A locked profile goes straight to the tile page, and showButtons keeps the window there.
    lockedNow = p.locked();
    jobChanged();
    if (lockedNow)
        pages->setCurrentIndex(1);
}

// Texts are trimmed, so a name made only of spaces counts as empty.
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

// Rebuilds the list from the system, keeping the ports that were ticked.
void StationWindow::refreshPorts()
{
    const std::vector<std::string> ticked = ports->tickedPaths();
    ports->setChoices(services.listPorts(ticked), ticked);
}

void StationWindow::chooseFirmware()
{
    // Without a chooser there is nothing to open. A cancelled choice keeps the current file.
    if (!services.chooseFile)
        return;
    const std::string chosen = services.chooseFile();
    if (chosen.empty())
        return;
    file = chosen;
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
}

// Shows the firmware on the setup page, and on the header line together with the pin, the baud
// rate and fast transfer. An empty recordFile means the records are counted only after conversion.
// fileInfo is cleared first, so a failed read leaves it empty.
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
    // The pin is shown only for the upload, and only while the file is the profile's own firmware,
    // the one that startStation pins.
    if (profile && profile->firmwareSha256 && jobBox->currentIndex() == 0 &&
        file == firmwarePath(*profile, services.profilePath))
        line += "   SHA-256 " + QString::fromStdString(shortSha256(*profile->firmwareSha256)) + " pinned";
    if (jobBox->currentIndex() == 0)
        line += "   " + baudBox->currentText() + " baud" + (fastBox->isChecked() ? ", fast transfer" : "");
    firmwareLine->setFullText(line);
}

void StationWindow::jobChanged()
{
    const bool upload = jobBox->currentIndex() == 0;
    // Neither may change during a run, nor for the factory job, which sends its own firmware.
    chooseButton->setEnabled(upload && !running());
    baudBox->setEnabled(upload && !running());
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
}

bool StationWindow::running() const
{
    // A station that has finished counts as not running, though current still holds it for render.
    return current && !current->finished();
}

void StationWindow::showMessage(const QString& text, bool error)
{
    // A plain notice gets no style; an error is bold in the failed colour.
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
    // A new sender is made only when the URL changed, or when one is wanted and none exists.
    // Otherwise the same sender keeps its queue across runs.
    if (url != recordsUrl || (!url.empty() && !recordsSender)) {
        // The old sender's last try first: its units belong to its database.
        recordsSender.reset();
        recordsUrl = url;
        if (!url.empty())
            recordsSender = services.sendRecords(url);
    }
    // The sender is polled once a second only when ticks are on; without them, only render updates
    // the line.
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
        // An empty waitingNote means nothing is waiting, shown as up to date. The last failure
        // goes into the tooltip.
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
    // Locked: Start, Stop, the serial entry, the counts' reset and Unlock.
    if (lockedNow && pages->currentWidget() == setupPage)
        pages->setCurrentIndex(1);
    // Start needs no run and a readable profile. Setup is hidden while locked and disabled on its
    // own page. The setup page is frozen during a run, so the choices stay the ones the run
    // started with.
    startButton->setEnabled(!on && profileError.empty());
    stopButton->setEnabled(on);
    setupButton->setVisible(!lockedNow);
    setupButton->setEnabled(!on && !lockedNow && pages->currentWidget() != setupPage);
    unlockButton->setVisible(lockedNow);
    setupPage->setEnabled(!on && !lockedNow);
}

// The one action of F5: Stop during a run, Start otherwise.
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
    if (!profileError.empty()) {
        showMessage(QString::fromStdString(profileError));
        return;
    }
    const StationChoices c = choices();
    const bool upload = !c.factory;
    // With no ticked port, the window goes back to the setup with the reason.
    if (c.ports.empty()) {
        showMessage("Tick the ports to use in the setup");
        pages->setCurrentWidget(setupPage);
        showButtons();
        return;
    }
    // The checks stop at the first failure and bring the setup back with its text.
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
    // Station ports are made from the ticked paths. On an error the current page is kept and only
    // the message is shown.
    std::vector<StationPort> given = resolveStationPorts(c.ports, [](int) { return std::string(); }, error);
    if (!error.empty()) {
        showMessage(QString::fromStdString(error));
        return;
    }
    showMessage({}, false);
    try {
        // Written only after every check has passed, so station.txt keeps a setup that could
        // start.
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
    if (profile) {
        // The SHA-256 is pinned only while the file is still the profile's firmware; any other
        // file runs unpinned.
        if (upload && profile->firmwareSha256 && c.file == firmwarePath(*profile, services.profilePath))
            settings.pinnedSha256 = *profile->firmwareSha256;
        settings.lot = lotBox->value();
        settings.serials = static_cast<SerialPolicy>(serialsBox->currentIndex());
        settings.rework = profile->rework;
        // With serial numbers in use and no rework, the journal's passed serials are read so that
        // a repeat is recognised. An unreadable journal stops the start.
        if (settings.serials != SerialPolicy::None && !settings.rework) {
            // A unit scanned twice is told by the journal's passed units.
            try {
                settings.serialOnRecord = records::passedSerialIn(services.logPath);
            } catch (const std::exception& e) {
                showMessage(QString::fromStdString(e.what()));
                return;
            }
        }
        // While unlocked, the setup may differ from the profile; each difference is logged before
        // the run.
        if (!lockedNow) {
            std::string changes;
            try {
                changes = setupChanges(profileOfSetup());
            } catch (const std::exception&) {
                changes = "firmware"; // a file that cannot be read is not the profile's
            }
            if (!changes.empty())
                logEvent("setup changed", "started with " + changes + " other than the profile's");
        }
    }

    chooseDatabase(c.recordsUrl);
    // The previous station is destroyed before its tiles are deleted and remade.
    current.reset();
    stopAsked = false;
    runNotice.clear();
    makeTiles(given, ports->tickedChoices());
    // Cleared so that render shows the file this run prepares, once there is one.
    preparedFile.clear();
    startSeconds = services.seconds ? services.seconds() : 0;
    StationFrontEnd& frontEnd = *this;
    shift.runStarted(services.seconds ? services.seconds() : 0);
    current = std::make_unique<Station>(settings, std::move(given), services.makeForm, frontEnd, [](int) {});
    pages->setCurrentIndex(1);
    current->start();
    // The station may already have finished inside start(); then no timer is started.
    if (services.tickTimer && !current->finished())
        timer.start();
    render();
}

// Deletes the old tiles and lays out one per port in the ticked order, named Tile1, Tile2 and so
// on.
void StationWindow::makeTiles(const std::vector<StationPort>& given, const std::vector<PortChoice>& chosen)
{
    for (Tile& t : tiles)
        delete t.widget;
    tiles.clear();
    const int count = static_cast<int>(given.size());
    // Two rows for up to eight tiles; more go on in rows of four.
    const int columns = count <= 2 ? count : count <= 8 ? (count + 1) / 2 : 4;
    for (int i = 0; i < count; ++i) {
        // chosen is read by the tile's index; at() throws if it has fewer entries than given.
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
        // The resolved device: where the tile's detail names it, it is shortened.
        t.widget->setDevicePath(QString::fromStdString(given.at(static_cast<std::size_t>(i)).device));
        tileGrid->addWidget(t.widget, i / columns, i % columns);
        tiles.push_back(std::move(t));
    }
    // Only columns in use stretch, so three tiles share the whole width and the unused fourth
    // column takes none.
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
    // Ports with a unit go on to finish it. A yes to the question interrupts them instead; a no
    // lets them finish.
    if (running() && current->unitsInWork() > 0)
        mayLeaveUnits("Stopping", "Stop anyway");
    // Still running at this point means some ports are finishing their units.
    if (running())
        showMessage("Stopping: each port with a unit stops once its unit is done", false);
    render();
}

// Counts the running ports whose unit is being written or has been written, and words the question
// for the furthest stage reached. A yes interrupts the station if it is still running; a no
// returns false and changes nothing.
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
    // Writing outranks written. With 3 units in work, 2 of them writing and 1 written, the text
    // begins "3 uploads are running."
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
    // A tick that arrives while another is still inside current->tick() is dropped rather than
    // nested.
    if (ticking || !current)
        return;
    ticking = true;
    if (!current->finished())
        current->tick();
    ticking = false;
    render();
}

// The chart and the shift line are updated with or without a station. Tiles, lot and records
// follow only while a station exists.
void StationWindow::render()
{
    const double now = services.seconds ? services.seconds() : 0;
    chart->setBars(shift.perTenMinutes(now));
    QString line = "Mean unit " + QString::fromStdString(minutesAndSeconds(shift.meanUnitSeconds())) +
                   "   Resends " + QString::number(shift.resends());
    // Shown only when the rate is above 0; a rate of 11.26 reads "11.3 passed/h".
    if (const double rate = shift.passedPerHour(now); rate > 0)
        line += "   " + QString::number(rate, 'f', 1) + " passed/h";
    shiftLine->setFullText(line);
    if (!current) {
        totals->setText(countsText());
        showButtons();
        return;
    }
    // The file the station made for the upload, shown once per run with its records and checksum.
    if (preparedFile.empty() && !current->uploadFile().empty() && jobBox->currentIndex() == 0) {
        preparedFile = current->uploadFile();
        showFirmware(preparedFile);
    }
    // Bounded by both counts, so neither the tiles nor the station's ports are indexed past their
    // end.
    for (std::size_t i = 0; i < tiles.size() && i < current->size(); ++i) {
        Tile& t = tiles[i];
        const JobControls* form = current->form(i);
        t.model->update(current->portState(i), form ? form->unitStage() : JobControls::UnitStage::Idle);
        t.widget->render(*t.model);
        t.widget->setUnitSerial(QString::fromStdString(current->portSerial(i)));
    }
    totals->setText(countsText());
    lotLine->setText(QString::fromStdString(current->summary().lotText()));
    lotLine->setVisible(current->summary().lot > 0);
    showRecords();
    showButtons();
}

QString StationWindow::countsText() const
{
    // The shift's, over every run since the last reset; short enough for
    // the header of a 1024-pixel screen.
    QString text = QString("Passed %1   Failed %2").arg(shift.passed()).arg(shift.failed());
    // Added only when the shift has a yield; a yield of 0.9 reads "First-pass yield 90.0 %".
    if (const auto yield = shift.firstPassYield())
        text += "   First-pass yield " + QString::number(*yield * 100, 'f', 1) + " %";
    return text;
}

QString StationWindow::shiftText() const
{
    return shiftLine->fullText();
}

QString StationWindow::lotText() const
{
    // isVisibleTo gives an empty text while render keeps the lot hidden, even when the window
    // itself is not shown.
    return lotLine->isVisibleTo(this) ? lotLine->text() : QString();
}

// Finds a port's tile index by comparing addresses with the station's ports. tiles.size() stands
// for none, and callers test for it.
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
    // A null port means the preparation's UI. Its errors and warnings go to the header, and its
    // conversion question asks the operator.
    if (!port) {
        return std::make_unique<StationUi>(
            file,
            [this](const std::string& text) { showMessage(QString::fromStdString(text)); },
            [this](const std::string& fault) {
                return services.question(QString::fromStdString(fault) + "\n\nConvert it anyway?");
            });
    }
    // Captures the index, so the tile is looked up on each report; a report for an index past the
    // tiles is dropped.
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
    // A null view for the preparation or for a port without a tile.
    return i < tiles.size() ? tiles[i].model->watch() : nullptr;
}

void StationWindow::askToProceed(std::function<void()> ready)
{
    services.askJumpers(jumperText, std::move(ready), [this] { stopStation(); });
}

void StationWindow::portAbsent(std::size_t port)
{
    // Only a port with a tile shows the text, which names the port as the station holds it.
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
    const double now = services.seconds ? services.seconds() : 0;
    // The shift counts every unit, even one whose port has no tile.
    shift.unitEnded(now, row.port, row);
    if (port >= tiles.size())
        return;
    // The tile gets the station's counts for the port, with passed and failed replaced by the
    // shift's. A reset of counts therefore holds across runs.
    StationCount count = current->summary().ports.at(port);
    for (const StationCount& p : shift.ports()) {
        if (p.port == row.port) {
            count.passed = p.passed;
            count.failed = p.failed;
        }
    }
    tiles[port].model->unitEnded(row, count);
}

void StationWindow::alert(StationAlert what)
{
    if (what == StationAlert::LotComplete)
        showMessage(QString::fromStdString(current->summary().lotText()) +
                        ": every port stops once its unit is done",
                    false);
    // The alert sounds unless a profile turns sound off.
    if (services.alert && (!profile || profile->sound))
        services.alert(what);
}

void StationWindow::notice(const std::string& text)
{
    // Kept for the stopped message at the end of the run.
    runNotice = QString::fromStdString(text);
    showMessage(runNotice);
}

void StationWindow::stationEnded(int)
{
    timer.stop();
    shift.runEnded(services.seconds ? services.seconds() : 0);
    // "Stopping" held only while ports finished their units.
    if (stopAsked) {
        const QString stopped = "Stopped   " + countsText();
        // If the run gave a notice, the stopped line shows it too, styled as an error.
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
    // The factory job has one topic on every page; the upload's topic depends on the page shown.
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
    // F1 opens help for the job and page shown.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        services.showHelp(helpTopic());
        return;
    }
    // Every other key is handled as usual.
    QWidget::keyPressEvent(event);
}

void StationWindow::closeEvent(QCloseEvent* event)
{
    // With units in work the operator is asked first. Without units, or after a yes, the station
    // is interrupted before the window closes.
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

void StationWindow::enterSerial(const QString& line)
{
    if (!running()) {
        showMessage("Start the station before scanning serial numbers");
        return;
    }
    // The station decides where the serial goes. A refused scan shows its message as an error, a
    // taken one as a notice.
    const Station::Scan scan = current->scan(line.toStdString());
    if (!scan.message.empty())
        showMessage(QString::fromStdString(scan.message), !scan.taken);
    render();
}

std::optional<std::string> StationWindow::askPassphrase(const QString& prompt)
{
    // A given service answers instead of the dialog. Cancel gives nullopt in both cases.
    if (services.askPassphrase)
        return services.askPassphrase(prompt);
    bool ok = false;
    const QString text = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Password, {}, &ok);
    if (!ok)
        return std::nullopt;
    return text.toStdString();
}

void StationWindow::logEvent(const std::string& event, const std::string& detail)
{
    // The same station name a run uses: the field's trimmed text, or the host name when it is
    // empty.
    const std::string station = stationEdit->text().trimmed().isEmpty() ? services.hostName()
                                                                         : stationEdit->text().trimmed().toStdString();
    try {
        // A log that cannot be appended shows its error in the header.
        firmware::AppendWhole(services.logPath,
                              stationEventLogLine(services.clock ? services.clock->isoTimestamp() : std::string(),
                                                  event, station, detail, services.version));
    } catch (const std::exception& e) {
        showMessage(QString::fromStdString(e.what()));
    }
}

void StationWindow::unlock()
{
    if (!lockedNow || !profile)
        return;
    const double now = services.seconds ? services.seconds() : 0;
    // Until the wait is over, no dialog opens.
    if (now < nextUnlockAt) {
        showMessage(QString("Wrong passphrase: the next try in %1 s").arg(std::ceil(nextUnlockAt - now)));
        return;
    }
    const std::optional<std::string> given = askPassphrase("The engineer's passphrase:");
    if (!given)
        return;
    if (!passphraseMatches(profile->lock, *given)) {
        // Each wrong try doubles the wait before the next, up to a minute.
        ++wrongPassphrases;
        // The 1st wrong try waits 2 s, the 3rd 8 s, and the 6th 64 s, capped to 60.
        nextUnlockAt = now + std::min(60.0, std::pow(2.0, wrongPassphrases));
        logEvent("unlock refused", "wrong passphrase " + std::to_string(wrongPassphrases) + " time(s)");
        showMessage(QString("Wrong passphrase: the next try in %1 s").arg(std::ceil(nextUnlockAt - now)));
        return;
    }
    // The right passphrase clears the count and the wait.
    wrongPassphrases = 0;
    nextUnlockAt = 0;
    // Only this window is unlocked; profile->lock is left as it was.
    lockedNow = false;
    logEvent("unlocked", services.profilePath);
    showMessage("Unlocked: the setup may be changed; Lock with passphrase or close the window to lock it again",
                false);
    showButtons();
}

void StationWindow::resetCounts()
{
    if (!services.question(QString("Reset the shift's counts (passed %1, failed %2) to 0?")
                               .arg(shift.passed())
                               .arg(shift.failed())))
        return;
    // Logged before the reset, so the line keeps the counts being cleared.
    logEvent("shift reset",
             "passed " + std::to_string(shift.passed()) + ", failed " + std::to_string(shift.failed()));
    shift.reset(services.seconds ? services.seconds() : 0);
    // The tiles' counts are cleared too, because unitEnded takes the shift's per-port counts.
    for (Tile& t : tiles)
        t.model->setCounts(StationCount{});
    render();
}

// Starts from the loaded profile, so fields the setup has no control for, such as its lock, rework
// and sound, carry over. An unreadable firmware throws from FileSha256, and callers catch it.
StationProfile StationWindow::profileOfSetup() const
{
    StationProfile p = profile.value_or(StationProfile{});
    const StationChoices c = choices();
    p.job = c.factory ? "factory" : "upload";
    // The factory job clears the upload's firmware, pin and baud.
    if (c.factory) {
        p.firmware.reset();
        p.firmwareSha256.reset();
        p.baud.reset();
    } else {
        p.firmware = c.file;
        p.firmwareSha256 = firmware::FileSha256(c.file);
        p.baud = c.baud;
    }
    p.fast = c.fast;
    p.ports = c.ports;
    p.station = c.stationName.empty() ? std::optional<std::string>() : c.stationName;
    p.workOrder = c.workOrder.empty() ? std::optional<std::string>() : c.workOrder;
    p.lot = lotBox->value();
    p.serials = static_cast<SerialPolicy>(serialsBox->currentIndex());
    return p;
}

// Lists, comma-separated, each key that the saved profile sets and the setup now differs from.
// Keys the profile leaves unset never count; lot and serials always do. A new baud and a new lot
// give "baud, lot".
std::string StationWindow::setupChanges(const StationProfile& now) const
{
    if (!profile)
        return {};
    const StationProfile& was = *profile;
    std::string changed;
    auto differs = [&changed](bool different, const char* key) {
        if (different)
            changed += (changed.empty() ? "" : ", ") + std::string(key);
    };
    differs(was.job && was.job != now.job, "job");
    differs(was.firmware && firmwarePath(was, services.profilePath) != now.firmware.value_or(""), "firmware");
    // The pins are compared only when both have one.
    differs(was.firmwareSha256 && now.firmwareSha256 && was.firmwareSha256 != now.firmwareSha256, "firmwareSha256");
    differs(was.baud && was.baud != now.baud, "baud");
    differs(was.fast && was.fast != now.fast, "fast");
    differs(!was.ports.empty() && was.ports != now.ports, "ports");
    differs(was.station && was.station != now.station, "station");
    differs(was.workOrder && was.workOrder != now.workOrder, "workOrder");
    differs(was.lot != now.lot, "lot");
    differs(was.serials != now.serials, "serials");
    return changed;
}

bool StationWindow::saveProfile()
{
    if (services.profilePath.empty())
        return false;
    try {
        const StationProfile made = profileOfSetup();
        // Compared with the old profile before it is replaced.
        const std::string changes = setupChanges(made);
        writeStationProfile(services.profilePath, made);
        profile = made;
        logEvent("setup changed", "profile " + services.profilePath + " saved" +
                                      (changes.empty() ? std::string() : " with new " + changes));
    } catch (const std::exception& e) {
        showMessage(QString::fromStdString(e.what()));
        return false;
    }
    showMessage(QString::fromStdString("Profile " + services.profilePath + " saved"), false);
    // Refreshes the header line so that a new pin shows.
    showFirmware(firmware::IsRecordFileName(file) ? file : std::string());
    return true;
}

void StationWindow::lockProfile()
{
    // Needs a loaded profile, or a new one made because the file did not exist.
    if (services.profilePath.empty() || !profile)
        return;
    const std::optional<std::string> first = askPassphrase("A passphrase for the engineer (at least 8 characters):");
    if (!first)
        return;
    if (first->size() < 8) {
        showMessage("The passphrase is too short: give at least 8 characters");
        return;
    }
    const std::optional<std::string> again = askPassphrase("The same passphrase again:");
    if (!again)
        return;
    if (*again != *first) {
        showMessage("The two passphrases differ; the profile is not locked");
        return;
    }
    try {
        // Set on the profile before saving, because profileOfSetup starts from it; that is how the
        // hash reaches the saved file.
        profile->lock = hashPassphrase(*first);
    } catch (const std::exception& e) {
        showMessage(QString::fromStdString(e.what()));
        return;
    }
    // A failed save leaves the window unlocked, with the save's message shown.
    if (!saveProfile())
        return;
    lockedNow = true;
    logEvent("locked", services.profilePath);
    showMessage("Locked: Start, Stop and the serial number entry only", false);
    showButtons();
}
