#pragma once
// The job's own account of itself: when it waits for the user, how far it
// has come, and how it ended. Front ends decide exit codes, end screens and
// logs from this alone, never from captions or step numbers.

#include <string>

enum class JobEnd {
    Verified,    // done, and the unit's checksum matches the file's
    Current,     // the unit already held the file's firmware: nothing was written
    Done,        // done; this job does not verify
    UnitFailure, // the unit reported a failure or answered nonsense
    TimedOut,    // the unit did not answer in time
    PortError,   // the port could not be opened
    PortLost,    // the port went away during the job
    FileError,   // a file could not be read, written or used
    Interrupted, // stopped from outside
    ProgramError // the job reached a step this program does not have
};

struct JobResult {
    JobEnd kind = JobEnd::Done;
    std::string message;
    // The message has already been shown in an error box.
    bool shownAsError = false;
};

// What the job waits for the user to press next.
enum class JobPrompt {
    ChooseFile,  // the port is open
    StartUpload, // the upload record file is ready
    Proceed,     // the factory screen waits for the jumpers and power
};

struct JobProgress {
    enum class Phase { BootstrapLines, Records };
    Phase phase = Phase::Records;
    int sent = 0;
    int total = 0; // 0 where the total is not known
    // The line the screen shows for it, told before the screen shows it.
    std::string text;
    // What the job still does after the last record (re-boot, queries).
    double secondsAfter = 0;
};

// The screen a line of the job's text belongs to.
enum class TextScreen { Upload, Factory };

// What a line of the job's text is for.
enum class TextRole {
    Status,   // the port and the file: opening, preparing, converted; the unit's checksum
    Detail,   // under the status: the file step under way, the upload's size, the file's checksum
    Result,   // where the upload stands: the unit must be off, done, halted, the checksum verdict
    Prompt,   // what the user is to do, or to wait for, now
    Progress, // the exchange with the unit under way, and why it stopped
    Advice,   // "DO NOT INTERRUPT UPLOAD", and what to press at the end
    Estimate, // how long the factory job will take
    History,  // the job's history, a line at a time
};

// A line of the job's text changed. Front ends render the job's text from
// these alone; the window's screen shows the same lines.
struct JobText {
    enum class Change {
        Set,                 // the line now holds text (empty: blank) and is shown or not
        HistoryAdded,        // text is a new last line of the history
        HistoryLastReplaced, // the last history line now reads text (progress)
        HistoryRestarted,    // the history starts afresh with the lines of text
    };
    TextScreen screen = TextScreen::Upload;
    TextRole role = TextRole::Status;
    Change change = Change::Set;
    std::string text;
    // Hidden lines keep their text but are not seen.
    bool visible = true;
};

// A moment of a job that the window shows beside its text: what it offers
// next and what its colours say. Front ends that print ignore it.
struct JobScene {
    enum class Kind {
        WindowOpened,    // the opening screen, before any job
        PortsLoaded,     // the saved port and rate fill the opening screen
        UploadOpening,   // an upload's screen while its port opens
        FactoryOpening,  // the factory job's screen while its port opens
        PortLost,        // the port went away under a job
        BackToStart,     // the opening screen again
        FileWanted,      // the upload's port is open: a file may be chosen
        FileChosen,      // the file is chosen: no second choice meanwhile
        FilePreparing,   // the chosen file's preparation begins
        FileConverting,  // a file is converted into records
        FileWarning,     // the conversion's first warning, in text
        RecordsReading,  // the record file is read and checked
        FileReady,       // the records are read: Start Upload is offered
        FileConverted,   // a conversion of its own ended well
        ConversionShown, // its warnings told: the run's box shows it
        FileFailed,      // the preparation failed
        FileRefused,     // the file's kind is not one the program takes
        UploadReady,     // the prepared file waits for Start Upload
        UploadStarting,  // Start Upload: an upload under way
        RecordsStarting, // the records begin; total of them
        UploadWritten,   // after "THANK YOU": the records are written
        UploadFinished,  // the upload's end, its verdict told
        UploadHalted,    // the unit reported that the upload failed
        UploadStopped,   // the unit stopped answering, or would not stop
        FactoryWaiting,  // the jumpers and power, then Proceed
        FactoryStarting, // Proceed: the job talks to the chip
        FactoryFinished, // the flash code is written
        CaptureOn,       // every exchange goes to the capture file
        CaptureOff,
        TransferPace,    // the pace uploads use; fast
        TransferLocked,  // the pace cannot change while the unit is talked to
        TransferOpen,
    };
    Kind kind = Kind::UploadReady;
    int total = 0;                // RecordsStarting
    bool offerRepeat = true;      // UploadStopped: Repeat Upload is offered
    bool conversionImage = false; // FactoryWaiting: the conversion image's jumper
    bool onUploadScreen = true;   // PortLost
    bool fast = false;            // TransferPace
    std::string text = {};        // FileWarning
    std::string port = {};        // PortsLoaded: the port and rate as the boxes take them
    std::string baud = {};
};

// The phases of a job with a unit, each begun when the job enters it; the
// unit's record keeps the seconds of each.
enum class JobPhase {
    Handshake,      // the boot block's "U" until "READY"
    Erase,          // "GO" and the erase
    Transfer,       // the records
    Closing,        // "UPLOAD DONE" until "THANK YOU"
    Reboot,         // the unit re-boots into its firmware
    Query,          // the version and checksum queries
    ChipHandshake,  // the C161 loader's identification
    Bootstrap,      // Loader 1, Loader 2 and the bootstrap image
};

// The phase's name in the record.
const char* JobPhaseName(JobPhase phase);

// How the unit's memory checksum compares with the file's.
enum class JobVerdict {
    Match,
    Different,
    NoChecksum, // the unit's reply held none
    Current,    // the unit held the file before the job: nothing was written
};

class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void jobWaiting(JobPrompt) {}
    virtual void jobProgress(const JobProgress&) {}
    // Something the user should hear of that no screen text says: a
    // warning about the file, a record sent again after silence.
    virtual void jobNotice(const std::string&) {}
    virtual void jobText(const JobText&) {}
    // A unit has answered the handshake: from here on the job works on it.
    virtual void jobUnitAnswered() {}
    // While the job waits for a unit, bytes came that are no unit's answer
    // (noise, a unit in another mode); said is that in the user's words.
    virtual void jobStrayBytes(const std::string& /*said*/) {}
    virtual void jobScene(const JobScene&) {}
    virtual void jobVerdict(JobVerdict) {}
    virtual void jobPhase(JobPhase) {}
    virtual void jobEnded(const JobResult& result) = 0;
};
