#pragma once
// Retries, tick limits and sizes of the upload through the unit's boot
// block, in ticks of SequencerTick.

#include "jobs/SequencerTick.h"

#include <cstdint>

namespace upload {

inline constexpr int16_t HandshakeTryLimit = 250;      // "U" sent until "READY"
inline constexpr int16_t UnitReplyTickLimit = 1000;    // GO, erase, each record, UPLOAD DONE
inline constexpr int16_t RebootTicks = 90;             // the unit starts its application
inline constexpr int16_t QueryReplyTickLimit = 100;    // "SWR?"
inline constexpr int16_t QueryTryLimit = 20;           // "SWR?" sent until answered
inline constexpr int16_t ChecksumReplyTickLimit = 200; // "FCS?"
// Uploads of this many records or more are verified against the unit's
// memory checksum after its re-boot.
inline constexpr int VerifiedFromBlocks = 2000;
inline constexpr uint16_t ApplicationBaud = 9600; // the unit's application after the re-boot
inline constexpr uint16_t DefaultBaud = 38400;    // the rate the baud box offers first

// What an upload takes beside its records, for the estimate and the time
// left: the unit's erase (as long as the simulated unit's by default), and
// the ticks of the handshake, of the steps around the erase and of the
// closing exchange and the two queries.
inline constexpr double EraseSeconds = 1.5;
inline constexpr int StartTicks = 10;
inline constexpr int ClosingTicks = 3;
inline constexpr int QueryTicks = 8;
// The unit's time from the end of a record to its next request.
inline constexpr double UnitTurnaroundSeconds = 0.001;

// Fast transfer: each record as soon as the unit asks for it.
inline constexpr double LineBytesPerRecord = 135 + 12; // a record one way, "SEND BLOCK" CR LF the other
inline constexpr double FastResendRecordTimes = 4;     // a silent unit is asked again after this long
inline constexpr double FastResendMinSeconds = 1.0;
inline constexpr int16_t FastSilentResendLimit = 10; // unanswered resends in a row end the job
// A unit that asks for the same record again and again, or reports erase
// errors without end, would hold a fast job for ever: past these it fails.
inline constexpr int16_t FastRepeatedRequestLimit = 20;
inline constexpr int16_t FastEraseErrorLimit = 100;
// After "THANK YOU" fast transfer asks the re-booting unit every half
// second instead of waiting out the re-boot, and gives up no later than
// the tick-paced job would: 90 ticks of re-boot and 20 queries of 101 ticks.
inline constexpr int16_t FastQueryIntervalTicks = 10;
inline constexpr int16_t FastQueryTryLimit =
    (RebootTicks + QueryTryLimit * (QueryReplyTickLimit + 1) - 1) / FastQueryIntervalTicks;

} // namespace upload
