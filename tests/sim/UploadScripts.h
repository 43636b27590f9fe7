#pragma once
// Script pieces of the upload protocol, shared by the boot block and the
// bootstrap image tables.

#include "Exchange.h"

namespace simtest {

inline const std::string kReady = "READY\r\n";
inline const std::string kGoEcho = "GO\r\nERASING...\r\n";
inline const std::string kEraseDone = "ERASE COMPLETE\r\nSEND BLOCK\r\n";
inline const std::string kSend = "SEND BLOCK\r\n";
inline const std::string kResend = "RESEND BLOCK\r\n";
inline const std::string kThanks = "THANK YOU\r\n";
inline const std::string kDone = "UPLOAD DONE\r";

// Handshake, "GO" and a default erase of 1.5 s, up to the first request.
inline Script startUpload(uint32_t baud)
{
    return {send("U", baud),       expect(kReady, baud), send("GO\r", baud),
            expect(kGoEcho, baud), waitMs(1500),         expect(kEraseDone, baud)};
}

inline Script finishUpload(uint32_t baud)
{
    return {send(kDone, baud), expect(kThanks, baud)};
}

inline Script accepted(const std::string& rec, uint32_t baud = k38400)
{
    return {send(rec, baud), expect(kSend, baud)};
}

inline Script refused(const std::string& rec, uint32_t baud = k38400)
{
    return {send(rec, baud), expect(kResend, baud)};
}

} // namespace simtest
