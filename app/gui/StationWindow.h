#pragma once
// The station window: the station of the core for an operator. A setup of
// the firmware, the job and the ports, remembered between runs; then one
// tile per port, unit after unit, with the totals in the header.

#include "jobs/Clock.h"
#include "jobs/station/ShiftFigures.h"
#include "jobs/station/Station.h"
#include "jobs/station/StationProfile.h"
#include "jobs/station/UnitTile.h"
#include "app/gui/PortList.h"
#include "app/gui/StationChoices.h"
#include "records/JournalSender.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ElidedLabel;
class HelpWindow;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class StationTile;

class StationWindow : public QWidget, private StationFrontEnd {
    Q_OBJECT
public:
    // What the window needs from the program; tests give their own.
    struct Services {
        // A job object for a device, activated, with its log set.
        Station::FormMaker makeForm;
        // Seconds on a steady clock.
        std::function<double()> seconds;
        Clock* clock = nullptr;
        // With a trailing '/': holds station.txt.
        std::string programDir;
        std::string logPath;
        std::string version;
        // The serial devices, with the remembered paths that stand for none.
        std::function<std::vector<PortChoice>(const std::vector<std::string>& remembered)> listPorts;
        // Null: the file system is asked.
        std::function<bool(const std::string& device)> devicePresent;
        // The firmware file the operator picks; empty when cancelled.
        std::function<std::string()> chooseFile;
        // A yes-or-no question; true for yes. Null: a message box.
        std::function<bool(const QString& text)> question;
        // Asks once for the factory job's jumpers; calls ready or cancel,
        // later or at once. Null: a message box that does not block.
        std::function<void(const QString& text, std::function<void()> ready, std::function<void()> cancel)>
            askJumpers;
        // Opens the help at a topic. Null: a help window of the station's.
        std::function<void(int topic)> showHelp;
        // Sends the log's units to the database at url as they are written.
        // Null: in the background, every few seconds.
        std::function<std::unique_ptr<records::JournalSender>(const std::string& url)> sendRecords;
        // The computer's name, for a station not given one. Null: the
        // system's.
        std::function<std::string()> hostName;
        // The station's profile: its setup, pinned firmware, lot and serial
        // numbers, and its lock. Empty: the setup of station.txt.
        std::string profilePath;
        // A failed unit or a complete lot, where the profile wants sound.
        // Null: silence.
        std::function<void(StationAlert)> alert;
        // Asks for a passphrase; none when cancelled. Null: a dialog.
        std::function<std::optional<std::string>(const QString& prompt)> askPassphrase;
        // False: nothing ticks the station on its own (tests tick by hand).
        bool tickTimer = true;
    };

    explicit StationWindow(Services services, QWidget* parent = nullptr);
    ~StationWindow() override;

    // Start and Stop, as their buttons (and F5) do.
    void startStation();
    void stopStation();
    // One tick (SequencerTick) of the station, and the screen after it.
    void tick();

    bool running() const;
    // Null before the first Start.
    Station* station() { return current.get(); }
    std::size_t tileCount() const { return tiles.size(); }
    StationTile* tile(std::size_t i) const { return tiles.at(i).widget; }
    const UnitTile& tileModel(std::size_t i) const { return *tiles.at(i).model; }
    QString totalsText() const;
    QString messageText() const;
    QString firmwareText() const;
    // The log's path, and the units waiting for the database.
    QString logText() const;
    QString shiftText() const;
    QString lotText() const;
    bool locked() const { return lockedNow; }
    const ShiftFigures& shiftFigures() const { return shift; }
    // A line scanned or typed into the serial number entry.
    void enterSerial(const QString& line);
    // As the buttons do.
    void unlock();
    void resetCounts();
    bool saveProfile();
    void lockProfile();
    PortList* portList() const { return ports; }
    StationChoices choices() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Tile {
        std::unique_ptr<UnitTile> model;
        StationTile* widget = nullptr;
        std::string error;
    };

    void buildWidgets();
    QWidget* buildHeader();
    QWidget* buildSetup();
    void loadChoices();
    void refreshPorts();
    void chooseFirmware();
    void showFirmware(const std::string& recordFile);
    void jobChanged();
    void makeTiles(const std::vector<StationPort>& given, const std::vector<PortChoice>& chosen);
    void render();
    // The counts as the header's totals line shows them.
    QString countsText() const;
    void showMessage(const QString& text, bool error = true);
    void showButtons();
    // The log's units go to the database at url from now on (none: empty).
    void chooseDatabase(const std::string& url);
    void showRecords();
    void loadProfile();
    // The profile the setup makes now; throws when its file cannot be read.
    StationProfile profileOfSetup() const;
    // What the setup's profile now changes of the loaded one: its keys, or
    // empty.
    std::string setupChanges(const StationProfile& now) const;
    void logEvent(const std::string& event, const std::string& detail);
    std::optional<std::string> askPassphrase(const QString& prompt);
    void toggle();
    // The help topic nearest to what the window shows (F1).
    int helpTopic() const;
    // Ports with a unit asked about: true when they may be left. Yes
    // interrupts them.
    bool mayLeaveUnits(const QString& leaving, const QString& anyway);
    std::size_t indexOf(const StationPort* port) const;

    std::unique_ptr<UserInterface> makeUi(const StationPort* port, const std::string& file) override;
    std::unique_ptr<JobRunner::View> watchJob(const StationPort* port, const JobControls* form) override;
    void askToProceed(std::function<void()> ready) override;
    void portAbsent(std::size_t port) override;
    void portStopped(std::size_t port, const std::string& reason) override;
    void unitEnded(std::size_t port, const StationRow& row) override;
    void alert(StationAlert what) override;
    void notice(const std::string& text) override;
    void stationEnded(int status) override;

    Services services;
    QTimer timer;
    bool ticking = false;
    double startSeconds = 0;
    std::string preparedFile;
    // Stop was asked for in this run: its end is said as "Stopped".
    bool stopAsked = false;
    // What the station told of the run, kept beside "Stopped".
    QString runNotice;

    QLabel* totals = nullptr;
    ElidedLabel* firmwareLine = nullptr;
    ElidedLabel* logLine = nullptr;
    ElidedLabel* message = nullptr;
    ElidedLabel* shiftLine = nullptr;
    QLabel* lotLine = nullptr;
    QWidget* serialRow = nullptr;
    QLineEdit* serialEdit = nullptr;
    class ShiftChart* chart = nullptr;
    QPushButton* unlockButton = nullptr;
    QPushButton* resetButton = nullptr;
    QWidget* profileRow = nullptr;
    class QSpinBox* lotBox = nullptr;
    QComboBox* serialsBox = nullptr;
    QPushButton* setupButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* setupPage = nullptr;
    QWidget* tilePage = nullptr;
    QGridLayout* tileGrid = nullptr;
    QComboBox* jobBox = nullptr;
    ElidedLabel* fileLabel = nullptr;
    QPushButton* chooseButton = nullptr;
    QComboBox* baudBox = nullptr;
    QCheckBox* fastBox = nullptr;
    PortList* ports = nullptr;
    QLineEdit* stationEdit = nullptr;
    QLineEdit* operatorEdit = nullptr;
    QLineEdit* workOrderEdit = nullptr;
    QLineEdit* databaseEdit = nullptr;
    std::string file;
    std::string fileInfo;

    std::optional<StationProfile> profile;
    std::string profileError;
    bool lockedNow = false;
    int wrongPassphrases = 0;
    double nextUnlockAt = 0;
    ShiftFigures shift;
    QPointer<HelpWindow> help;
    // Between runs too: what a run left waiting goes once the database is
    // back.
    std::unique_ptr<records::JournalSender> recordsSender;
    std::string recordsUrl;
    QTimer recordsTimer;
    std::vector<Tile> tiles;
    // Last: its jobs report to the tiles above.
    std::unique_ptr<Station> current;
};
