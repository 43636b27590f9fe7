#pragma once
// Asks a running unit which firmware it holds: "SWR?" until it tells its
// version, then "FCS?" for its memory checksum. One object per query, one
// tick at a time; the upload's end and the check both use it, each with its
// own patience.

#include "jobs/link/ReplyWait.h"

#include <cstdint>
#include <optional>
#include <string>

class UnitLink;

class UnitQuery {
public:
    struct Limits {
        int versionWaitTicks = 0; // a wait for "SWR=" gives up on this tick
        int versionTries = 0;     // "SWR?" sent at most this often
        int checksumWaitTicks = 0;
    };
    enum class Phase { AskVersion, AwaitVersion, AskChecksum, AwaitChecksum, Ended };
    struct Result {
        enum class Kind {
            Answered,   // version and checksum told
            TimedOut,   // no answer in time; message names the reply awaited
            NoChecksum, // the checksum reply holds none; message quotes it
        };
        Kind kind = Kind::Answered;
        std::string message;
    };
    // What a tick brought, for the user to hear of.
    enum class News { Nothing, AskedVersion, VersionTold, AskedChecksum, Ended };

    UnitQuery(UnitLink& link, Limits limits);

    News tick();

    Phase phase() const { return current; }
    // The step numbers the capture file shows for the query's phases.
    static int16_t stepNumber(Phase phase);
    // Set once the query has ended.
    const std::optional<Result>& result() const { return outcome; }
    // Empty until the unit has told them; the checksum is four hexadecimal
    // digits or nothing.
    const std::string& version() const { return versionText; }
    const std::string& checksum() const { return checksumText; }

private:
    News end(Result::Kind kind, std::string message);

    UnitLink& link;
    Limits limits;
    Phase current = Phase::AskVersion;
    int versionTries = 0;
    ReplyWait wait;
    std::optional<Result> outcome;
    std::string versionText;
    std::string checksumText;
};
