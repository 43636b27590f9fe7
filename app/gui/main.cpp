// flashupload: the window program.

#include "common/ProgramVersion.h"
#include "jobs/ProgramDir.h"
#include "jobs/SystemClock.h"
#include "jobs/JobControls.h"
#include "app/gui/AppIdentity.h"
#include "app/gui/MainWindow.h"
#include "app/gui/PortCaption.h"
#include "app/gui/PortWatch.h"
#include "app/gui/AlertSound.h"
#include "app/gui/StationWindow.h"
#include "app/gui/WindowUi.h"
#include "app/gui/FileDialog.h"
#include "serial/PortMap.h"
#include "serial/QtSerialBackend.h"

#include <csignal>

#include <QApplication>
#include <QFileDialog>
#include <QCommandLineParser>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <stdexcept>

namespace {

// Exit status for bad arguments, as opposed to 0 for help and version.
constexpr int usageError = 2;

const char* const helpText = "Usage: flashupload [options]\n"
                             "Uploads firmware into the flash memory of RANA and RANX units.\n"
                             "\n"
                             "Options:\n"
                             "  -h, --help      Displays help on command line options.\n"
                             "  -v, --version   Displays version information.\n"
                             "  --home <DIR>    Keeps the port settings, capture and work files in DIR\n"
                             "                  (also FLASHUPLOAD_HOME).\n"
                             "  --station       Opens the station window: several ports, unit after unit,\n"
                             "                  for an operator; its setup is kept in station.txt.\n"
                             "  --profile <FILE>\n"
                             "                  With --station: the station's profile (JSON): the firmware\n"
                             "                  pinned by its SHA-256, the ports, a lot, serial numbers, and\n"
                             "                  a lock; a file not there yet is made by Save profile.\n";

// Answered before the window system is needed, so they work without a
// display.
bool answeredWithoutWindow(int argc, char** argv)
{
    // Runs on the raw argv before QApplication exists. The first help or version option found wins
    // and is answered at once.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // These options take a value, so the value is skipped: "--home -v" names a directory and
        // does not ask for the version.
        if (arg == "--home" || arg == "--screenshot") {
            ++i;
            continue;
        }
        if (arg == "-h" || arg == "--help" || arg == "-?") {
            std::fputs(helpText, stdout);
            return true;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("flashupload %s\n", ProgramVersion);
            return true;
        }
    }
    return false;
}

double steadySeconds()
{
    using namespace std::chrono;
    // Seconds since the steady clock's epoch; only differences between two readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Without a window manager nothing maximises the window: the screenshot
// takes the whole screen.
void showWindow(QWidget& window, const QString& screenshot)
{
    if (screenshot.isEmpty()) {
        window.showMaximized();
        return;
    }
    window.setGeometry(window.screen()->availableGeometry());
    window.show();
    // After one second the window is grabbed into the file and the program quits. The lambda holds
    // the window by reference, which holds because the window outlives the event loop in every
    // caller here.
    QTimer::singleShot(1000, &window, [&window, screenshot] {
        if (!window.grab().save(screenshot))
            std::fprintf(stderr, "flashupload: cannot write %s\n", qPrintable(screenshot));
        QApplication::quit();
    });
}

// The clock, the sound and the window live on this stack frame until exec returns, so the lambdas
// given to the station may capture them by reference.
int runStation(const std::string& programDir, const QString& screenshot, const QString& profile)
{
    QApplication::setDesktopFileName("internal.tarnell.flashupload.station");
    SystemClock clock;
    const std::string logPath = programDir + "uploads.jsonl";
    StationWindow::Services services;
    // Each call builds a new JobControls with its own serial backend, its job log set and
    // activated. The second argument is unused.
    services.makeForm = [&clock, programDir, logPath](UserInterface& ui, const std::string&) {
        auto form = std::make_unique<JobControls>(ui, clock, std::make_unique<serial::QtSerialBackend>(), programDir,
                                             [programDir](int n) { return serial::PortMap(programDir).resolve(n).device; });
        form->setJobLog(logPath, ProgramVersion);
        form->FormActivate();
        return form;
    };
    services.seconds = steadySeconds;
    services.clock = &clock;
    services.programDir = programDir;
    services.logPath = logPath;
    services.version = ProgramVersion;
    services.profilePath = profile.toStdString();
    AlertSound sound;
    // Every kind of alert plays the same sound.
    services.alert = [&sound](StationAlert) { sound.play(); };
    // Set only once the window exists. The file dialog is opened with the station window as
    // parent, or with none if asked earlier.
    StationWindow* shown = nullptr;
    services.chooseFile = [&shown] {
        return QFileDialog::getOpenFileName(shown, "Firmware file", {},
                                            "Firmware (*.h86 *.H86 *.hex *.HEX *.bin *.BIN *.tuf *.TUF);;All files (*)")
            .toStdString();
    };
    StationWindow window(std::move(services));
    shown = &window;
    showWindow(window, screenshot);
    return QApplication::exec();
}

} // namespace

// Read by LeakSanitizer in sanitizer builds: the desktop's system libraries
// keep their caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // One pattern per line; the leaks reported inside these libraries are not counted.
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail with an error the job reports,
    // instead of killing the process with a unit half on record.
    std::signal(SIGXFSZ, SIG_IGN);
    if (answeredWithoutWindow(argc, argv))
        return 0;
    QApplication app(argc, argv);
    setApplicationIdentity();
    // The installed theme has every size; the built-in one works uninstalled.
    QApplication::setWindowIcon(
        QIcon::fromTheme("internal.tarnell.flashupload", QIcon(":/icons/256/internal.tarnell.flashupload.png")));
    QApplication::setDesktopFileName("internal.tarnell.flashupload");

    // Qt's own options (-platform, -style ...) are gone from the arguments.
    QCommandLineParser parser;
    QCommandLineOption home("home", "", "DIR");
    QCommandLineOption screenshot("screenshot", "", "FILE");
    QCommandLineOption station("station", "");
    QCommandLineOption profile("profile", "", "FILE");
    parser.addOptions({home, screenshot, station, profile});
    // A parse failure, such as an unknown option or a missing value, prints the parser's text and
    // the usage, then exits with status 2.
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "flashupload: %s\n%s", qPrintable(parser.errorText()), helpText);
        return usageError;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "flashupload: unexpected argument '%s'\n%s",
                     qPrintable(parser.positionalArguments().front()), helpText);
        return usageError;
    }

    std::string programDir;
    try {
        std::optional<std::string> homeDir;
        if (parser.isSet(home))
            homeDir = parser.value(home).toStdString();
        // The home option is passed only when given; otherwise resolveProgramDir gets no home and
        // the application's directory. A thrown error counts as a usage error.
        programDir = resolveProgramDir(homeDir, QApplication::applicationDirPath().toStdString());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "flashupload: %s\n", error.what());
        return usageError;
    }

    // A profile without station mode is refused rather than ignored.
    if (parser.isSet(profile) && !parser.isSet(station)) {
        std::fprintf(stderr, "flashupload: --profile goes with --station\n%s", helpText);
        return usageError;
    }
    // Station mode returns here, so none of the single-window core below is built for it.
    if (parser.isSet(station))
        return runStation(programDir, parser.isSet(screenshot) ? parser.value(screenshot) : QString(),
                          parser.isSet(profile) ? parser.value(profile) : QString());

    SystemClock clock;
    WindowUi ui;
    // The core reaches the window and dialog only through ui, which gets them below once they
    // exist.
    JobControls core(ui, clock, std::make_unique<serial::QtSerialBackend>(), programDir,
                [programDir](int number) { return serial::PortMap(programDir).resolve(number).device; });
    core.setJobLog(programDir + "uploads.jsonl", ProgramVersion);
    // The window turns port text into device text with a fresh PortMap each time.
    MainWindow window(core, clock, [programDir](const std::string& portText) {
        return portDeviceText(portText, serial::PortMap(programDir));
    });
    window.watchPorts(PortWatch::deviceDirectories());
    // The dialog is a child of the window; ui takes both only after this point.
    TForm2 dialog(firmware::DataDirFile::forCurrentUser(), &window);
    ui.setWindow(&window);
    ui.setFileDialog(&dialog);
    // The same screenshot path as showWindow: full available screen, grab after one second, then
    // quit.
    if (parser.isSet(screenshot)) {
        // Without a window manager nothing maximises the window.
        window.setGeometry(window.screen()->availableGeometry());
        window.show();
        QString file = parser.value(screenshot);
        QTimer::singleShot(1000, &window, [&window, file] {
            if (!window.grab().save(file))
                std::fprintf(stderr, "flashupload: cannot write %s\n", qPrintable(file));
            QApplication::quit();
        });
    } else {
        window.showMaximized();
    }
    // A comports.txt that cannot be read is ignored as missing: said once,
    // once the window is there.
    if (const std::string note = serial::PortMap(programDir).settingsNote(); !note.empty())
        QTimer::singleShot(0, &window, [&ui, note] { ui.showError(note); });
    return QApplication::exec();
}
