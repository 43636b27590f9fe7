// Inputs that must be regular files, and outputs that take their name only
// when whole.

#include "TestFiles.h"

#include "common/PathNames.h"
#include "firmware/FileError.h"
#include "firmware/FileHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace firmware::test {
namespace {

// Turns read bytes into a string so the expectations can compare text.
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A scratch directory holding one name of every kind the system has.
class FileKindTest : public ::testing::Test {
protected:
    // One name of each kind; fifo, socket and links record whether this platform could make that
    // kind.
    FileKindTest()
    {
        std::filesystem::create_directory(dir.path("folder"));
        fifo = platform::makeFifo(dir.path("fifo"));
        socket = platform::makeSocketFile(dir.path("socket"));
        writeFile(dir.path("plain"), std::string("text"));
        // Both links must be made, or every case that needs a link is dropped.
        links = platform::makeSymlink(dir.path("plain"), dir.path("link")) &&
                platform::makeSymlink(dir.path("none"), dir.path("dangling"));
    }

    struct Case {
        const char* name;
        std::string path;
        // The failure text expected after the path; an empty reason means the name is accepted.
        std::string reason; // empty: accepted
    };

    // The cases of the kinds this system has: made is false for the others.
    static std::vector<Case> present(std::initializer_list<std::pair<bool, Case>> cases)
    {
        // Keeps the cases in the order given, skipping any whose kind was not made.
        std::vector<Case> kept;
        for (const auto& [made, c] : cases)
            if (made)
                kept.push_back(c);
        return kept;
    }

    TempDir dir;
    bool fifo = false;
    bool socket = false;
    bool links = false;
};

// Reading follows a link to a regular file, and a dangling link reads as a missing file.
TEST_F(FileKindTest, InputMustBeARegularFile)
{
    const std::vector<Case> cases = present({
        {true, {"regular file", dir.path("plain"), ""}},
        {links, {"link to a regular file", dir.path("link"), ""}},
        {true, {"missing file", dir.path("none"), "No such file or directory"}},
        {links, {"dangling link", dir.path("dangling"), "No such file or directory"}},
        {true, {"below a file", dir.path("plain/x"), "Not a directory"}},
        {true, {"directory", dir.path("folder"), "it is a directory, not a file"}},
        {fifo, {"FIFO", dir.path("fifo"), "it is a FIFO, not a file"}},
        {socket, {"socket", dir.path("socket"), "it is a socket, not a file"}},
        {true, {"device", platform::nullDevice(), "it is a device, not a file"}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason.empty()) {
            EXPECT_NO_THROW(CheckInputFile(c.path));
            FileHandle file = FileHandle::openForReading(c.path);
            // The buffer is larger than the 4 bytes of "text", so getting 4 shows the whole file
            // was read and no more.
            char buffer[8] = {};
            EXPECT_EQ(file.read(buffer, sizeof buffer), 4u);
            continue;
        }
        const std::string message = "Cannot open " + c.path + ": " + c.reason;
        // The check and the open must refuse in the same words, so a name that passes the check
        // cannot fail differently when opened.
        for (const bool opening : {false, true}) {
            SCOPED_TRACE(opening ? "openForReading" : "CheckInputFile");
            try {
                if (opening)
                    FileHandle::openForReading(c.path);
                else
                    CheckInputFile(c.path);
                ADD_FAILURE() << "accepted";
            } catch (const FileError& error) {
                EXPECT_EQ(std::string(error.what()), message);
                // The error keeps the path exactly as it was given, apart from the message.
                EXPECT_EQ(error.fileName, c.path);
            }
        }
    }
}

TEST_F(FileKindTest, OutputNameOfAnotherKindIsRefused)
{
    // Unlike the input messages, these reasons carry no ", not a file" ending.
    const std::vector<Case> cases = present({
        {true, {"directory", dir.path("folder"), "it is a directory"}},
        {fifo, {"FIFO", dir.path("fifo"), "it is a FIFO"}},
        {socket, {"socket", dir.path("socket"), "it is a socket"}},
        {true, {"device", platform::nullDevice(), "it is a device"}},
        {true, {"in a missing folder", dir.path("none/x.BIN"), "No such file or directory"}},
        {true, {"below a file", dir.path("plain/x.BIN"), "Not a directory"}},
    });
    // The names are taken before any case, so the check at the end shows that no refused output
    // left a temporary file behind.
    const auto namesBefore = directoryNames(dir.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            OutputFile output(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create " + c.path + ": " + c.reason);
            EXPECT_EQ(error.fileName, c.path);
        }
    }
    EXPECT_EQ(directoryNames(dir.dir()), namesBefore);
    EXPECT_EQ(text(readFile(dir.path("plain"))), "text");
}

// Appended files (the capture file and the job log) are never reached
// through a link, and nothing at their name makes the program wait.
TEST_F(FileKindTest, AppendedFileOfAnotherKindIsRefused)
{
    const std::string link = "it is a symbolic link, which is not written through";
    // A missing name is accepted and created, but a link is refused whether or not its target
    // exists.
    const std::vector<Case> cases = present({
        {true, {"regular file", dir.path("plain"), ""}},
        {true, {"missing file", dir.path("new.jsonl"), ""}},
        {links, {"link to a file", dir.path("link"), link}},
        {links, {"dangling link", dir.path("dangling"), link}},
        {true, {"directory", dir.path("folder"), "it is a directory, not a file"}},
        {fifo, {"FIFO", dir.path("fifo"), "it is a FIFO, not a file"}},
        {socket, {"socket", dir.path("socket"), "it is a socket, not a file"}},
        {true, {"device", platform::nullDevice(), "it is a device, not a file"}},
        {true, {"in a missing folder", dir.path("none/x.jsonl"), "No such file or directory"}},
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool appending : {false, true}) {
            SCOPED_TRACE(appending ? "AppendWhole" : "CheckAppendable");
            try {
                if (appending)
                    AppendWhole(c.path, "line\n");
                else
                    CheckAppendable(c.path);
                // Reached with no error, which is right only for a case whose reason is empty.
                EXPECT_EQ(c.reason, "") << "accepted";
            } catch (const FileError& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot write " + c.path + ": " + c.reason);
            }
        }
    }
    // A file that did not end on a whole line keeps that line apart.
    EXPECT_EQ(text(readFile(dir.path("plain"))), "text\nline\n");
    // Neither the dangling link nor the missing folder case made the name "none".
    EXPECT_FALSE(fileExists(dir.path("none")));
}

// A log line goes in whole or not at all, so the log always ends on a whole
// line, whatever stops the write; a line left torn by a crash before is
// not glued onto.
TEST(AppendWholeTest, ALineGoesInWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        std::string before;
        // A limit is the most bytes the file may grow to, set through FileSizeLimit.
        std::uint64_t limit; // 0: none
        bool written;
        std::string after;
    };
    // The line is 22 bytes, and each earlier log here is 8. A limit of 20 leaves room for 12 of
    // the 22 bytes, so the part written must be taken out again; a limit of 8 leaves room for
    // none.
    const std::string line = "{\"result\":\"verified\"}\n";
    const Case cases[] = {
        {"room enough", "{\"a\":1}\n", 0, true, "{\"a\":1}\n" + line},
        {"room for part of it", "{\"a\":1}\n", 20, false, "{\"a\":1}\n"},
        {"no room at all", "{\"a\":1}\n", 8, false, "{\"a\":1}\n"},
        {"a torn line before", "{\"a\":1}\n{\"b\":", 0, true, "{\"a\":1}\n{\"b\":\n" + line},
        {"an empty log", "", 0, true, line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.limit && platform::windows)
            continue; // no file-size limit to stop the write
        TempDir dir;
        const std::string log = dir.path("uploads.jsonl");
        writeFile(log, c.before);
        try {
            // The limit lives only inside the try block, so the read below runs without it.
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            AppendWhole(log, line);
            EXPECT_TRUE(c.written);
        } catch (const FileError& error) {
            EXPECT_FALSE(c.written) << error.what();
            // Finding the text at position 0 checks that the message starts with the log's name.
            EXPECT_EQ(std::string(error.what()).rfind("Cannot write " + log + ": ", 0), 0u) << error.what();
        }
        // The torn case gains a line feed before the new line, so "{\"b\":" stays a line of its
        // own.
        EXPECT_EQ(text(readFile(log)), c.after);
    }
}

class OutputFileTest : public ::testing::Test {
protected:
    // The output name of every test here; the temporary file is made beside it in the same folder.
    std::string name() const { return dir.path("a.BIN"); }

    TempDir dir;
};

TEST_F(OutputFileTest, NameTakesTheFileWhenCommitted)
{
    writeFile(name(), std::string("earlier"));
    OutputFile output(name());
    output.writeAll("new", 3);

    EXPECT_EQ(text(readFile(name())), "earlier");
    // Before the commit, the earlier file still holds its name.
    EXPECT_EQ(directoryNames(dir.dir()).size(), 2u); // the name and the file beside it

    // Committing moves the temporary file onto the name, so no second entry is left afterwards.
    output.commit();
    EXPECT_EQ(text(readFile(name())), "new");
    EXPECT_EQ(directoryNames(dir.dir()), std::vector<std::string>{"a.BIN"});
}

TEST_F(OutputFileTest, UncommittedFileLeavesTheNameAsItWas)
{
    struct Case {
        const char* name;
        bool earlier;           // a file at the name beforehand
        bool discardExplicitly; // else the object just ends
    };
    const Case cases[] = {
        {"discarded, earlier file", true, true},
        {"destroyed, earlier file", true, false},
        {"discarded, no earlier file", false, true},
        {"destroyed, no earlier file", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the name left by the previous case, so each case starts from its own setup.
        std::filesystem::remove(name());
        if (c.earlier)
            writeFile(name(), std::string("earlier"));
        {
            OutputFile output(name());
            output.writeAll("new", 3);
            if (c.discardExplicitly)
                output.discard();
        }
        if (c.earlier) {
            EXPECT_EQ(text(readFile(name())), "earlier");
            EXPECT_EQ(directoryNames(dir.dir()), std::vector<std::string>{"a.BIN"});
        } else {
            EXPECT_TRUE(directoryNames(dir.dir()).empty());
        }
    }
}

// After a commit, a discard and a second commit change nothing, and neither does the destructor.
TEST_F(OutputFileTest, CommittedFileOutlivesDiscardAndTheObject)
{
    {
        OutputFile output(name());
        output.writeAll("new", 3);
        output.commit();
        output.discard();
        output.commit();
    }
    EXPECT_EQ(text(readFile(name())), "new");
}

TEST_F(OutputFileTest, ModeIsThatOfAPlainCreate)
{
    SKIP_ON_WINDOWS("files get no permission bits from a umask");
    struct Case {
        unsigned umask;
        unsigned mode;
    };
    // The mode is 0666 with the umask's bits cleared: 0666 & ~022 is 0644, and 0666 & ~027 is
    // 0640.
    for (const Case& c : {Case{022, 0644}, Case{027, 0640}, Case{0, 0666}}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
        {
            const platform::ScopedUmask mask(c.umask);
            OutputFile output(name());
            output.commit();
        }
        const auto permissions = std::filesystem::status(name()).permissions();
        // Masking with perms::all keeps only the permission bits.
        EXPECT_EQ(static_cast<unsigned>(permissions & std::filesystem::perms::all), c.mode);
    }
}

TEST_F(OutputFileTest, LinkAtTheNameIsReplacedNotFollowed)
{
    writeFile(dir.path("target"), std::string("kept"));
    // Here the output name itself is a link to "target".
    if (!platform::makeSymlink(dir.path("target"), name()))
        GTEST_SKIP() << "no symbolic links for this user";
    OutputFile output(name());
    output.writeAll("new", 3);
    output.commit();
    // The target keeps its text, and the name becomes a regular file of its own.
    EXPECT_EQ(text(readFile(dir.path("target"))), "kept");
    EXPECT_TRUE(isRegularFile(name()));
    EXPECT_EQ(text(readFile(name())), "new");
}

TEST_F(OutputFileTest, FailedCommitRemovesTheTemporaryFile)
{
    OutputFile output(name());
    output.writeAll("new", 3);
    // The name becomes a directory after the write, so the final move fails.
    std::filesystem::create_directory(name()); // taken meanwhile
    try {
        output.commit();
        ADD_FAILURE() << "committed";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create " + name() + ": Is a directory");
    }
    // The only name left is the directory: the temporary file was removed when the commit failed.
    EXPECT_EQ(directoryNames(dir.dir()), std::vector<std::string>{"a.BIN"});
    EXPECT_TRUE(std::filesystem::is_directory(name()));
}

TEST_F(OutputFileTest, WriteErrorsNameTheOutputName)
{
    SKIP_ON_WINDOWS("no file-size limit to stop the write");
    OutputFile output(name());
    // With a 10-byte limit, the 19 bytes cannot all go in.
    const FileSizeLimit limit(10);
    try {
        output.writeAll("more than ten bytes", 19);
        ADD_FAILURE() << "written";
    } catch (const FileError& error) {
        // The error names the output name, not the temporary file the bytes went to.
        EXPECT_EQ(std::string(error.what()), "Cannot write " + name() + ": File too large");
    }
}

// A killed run leaves its temporary files; the next one that writes the
// same output removes them, but only files of its own naming that no
// running writer holds.
TEST_F(OutputFileTest, LeftoversOfAKilledRunAreRemovedNotThoseInUse)
{
    // Each of these names is outside the cleanup and must survive it.
    std::vector<std::string> kept = {
        ".a.BIN.tooLong7", // not six letters
        ".a.BIN.ab-cde",   // not of the letters used
        ".b.BIN.AbCdEf",   // another output's
        "a.BIN.AbCdEf",    // no leading dot
        ".a.BIN.InUse1",   // a running writer holds it
    };
    for (const std::string& name : kept)
        writeFile(dir.path(name), name);
    // A link with a well-formed name is also kept, because it is not a file.
    if (platform::makeSymlink(dir.path("a.BIN.AbCdEf"), dir.path(".a.BIN.Linked")))
        kept.push_back(".a.BIN.Linked"); // a link, not a file
    writeFile(dir.path(".a.BIN.Stale1"), std::string("left by a killed run"));
    // A leftover is removed even when it is empty.
    writeFile(dir.path(".a.BIN.Stale2"), std::string(""));
    // The lock is held in an optional so it can be released before the second writer runs below.
    std::optional<platform::WriterLock> inUse(dir.path(".a.BIN.InUse1"));
    // Without the lock, nothing marks this file as in use, so whether it stays is not checked.
    if (!inUse->held())
        std::erase(kept, ".a.BIN.InUse1"); // a writer of this program is tried below

    // Making the output is what sweeps away the leftovers of its name.
    OutputFile output(name());
    for (const std::string& name : kept)
        EXPECT_TRUE(fileExists(dir.path(name))) << name;
    EXPECT_FALSE(fileExists(dir.path(".a.BIN.Stale1")));
    EXPECT_FALSE(fileExists(dir.path(".a.BIN.Stale2")));
    inUse.reset();

    // Its own temporary file is held while it is written: a second writer
    // of the same name leaves it alone.
    output.writeAll("first", 5);
    // This second writer's sweep must leave the first writer's temporary file alone, since that
    // file is held while it is written.
    OutputFile second(name());
    second.writeAll("second", 6);
    // Each commit replaces the name in turn, so the last commit wins.
    output.commit();
    EXPECT_EQ(text(readFile(name())), "first");
    second.commit();
    EXPECT_EQ(text(readFile(name())), "second");
}

// Every path form of the platform reaches the same file: a folder whose name
// is not ASCII everywhere; on Windows backslashes and a drive letter too.
TEST(PathFormTest, OutputsAppendsAndInputsTakeThePlatformsPaths)
{
    TempDir dir;
    std::filesystem::create_directory(common::fsPath(dir.path("J\xC3\xB6rg")));
    // The trailing slash lets the names below be joined by simply adding them.
    std::string backslashed = dir.path("J\xC3\xB6rg/");
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case {
        const char* name;
        std::string folder;
    };
    std::vector<Case> cases = {{"a folder named J\xC3\xB6rg", dir.path("J\xC3\xB6rg/")}};
    if (platform::windows)
        cases.push_back({"drive letter and backslashes", backslashed});
    // Both cases write into the same folder, so the log grows by one line per case.
    std::string logged;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = c.folder + "rel1.2.BIN";
        OutputFile output(image);
        output.writeAll("image\n", 6);
        output.commit();
        EXPECT_NO_THROW(CheckInputFile(image));
        EXPECT_EQ(FileHandle::openForReading(image).readAll(), "image\n");
        AppendWhole(c.folder + "uploads.jsonl", "{}\n");
        logged += "{}\n";
        EXPECT_EQ(FileHandle::openForReading(c.folder + "uploads.jsonl").readAll(), logged);
    }
    // One folder, one name each, nothing left beside them.
    std::vector<std::string> names;
    // Names are read through the filesystem library and turned back into UTF-8.
    for (const auto& entry : std::filesystem::directory_iterator(common::fsPath(dir.path("J\xC3\xB6rg"))))
        names.push_back(common::utf8Text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    // Exactly two names show that every path form reached the same files, and that no temporary
    // file was left.
    EXPECT_EQ(names, (std::vector<std::string>{"rel1.2.BIN", "uploads.jsonl"}));
}

// Two outputs that belong together take their names together or not at all.
TEST_F(OutputFileTest, PairTakesItsNamesTogetherOrNotAtAll)
{
    const std::string image = dir.path("a.BIN");
    const std::string records = dir.path("a.TUF");
    struct Case {
        const char* name;
        bool earlierPair;
        bool failing; // the second name becomes a directory before the commit
    };
    for (const Case& c : {Case{"both new", false, false}, Case{"over an earlier pair", true, false},
                          Case{"second fails, earlier pair", true, true}, Case{"second fails, none", false, true}}) {
        SCOPED_TRACE(c.name);
        // remove_all, because a failing case leaves a directory at the records name.
        std::filesystem::remove_all(image);
        std::filesystem::remove_all(records);
        if (c.earlierPair) {
            writeFile(image, std::string("old image"));
            writeFile(records, std::string("old records"));
        }
        OutputFile first(image);
        OutputFile second(records);
        first.writeAll("new image", 9);
        second.writeAll("new records", 11);
        if (c.failing) {
            // The records name is made a directory whether or not old records were there.
            std::filesystem::remove(records);
            std::filesystem::create_directory(records);
            // The image must not take its name either, so an earlier image is left intact.
            EXPECT_THROW(CommitTogether(first, second), FileError);
            if (c.earlierPair) {
                EXPECT_EQ(text(readFile(image)), "old image");
            }
            const std::vector<std::string> left =
                c.earlierPair ? std::vector<std::string>{"a.BIN", "a.TUF"} : std::vector<std::string>{"a.TUF"};
            EXPECT_EQ(directoryNames(dir.dir()), left);
            continue;
        }
        CommitTogether(first, second);
        EXPECT_EQ(text(readFile(image)), "new image");
        EXPECT_EQ(text(readFile(records)), "new records");
        EXPECT_EQ(directoryNames(dir.dir()), (std::vector<std::string>{"a.BIN", "a.TUF"}));
    }
}

} // namespace
} // namespace firmware::test
