/*
 * Words port failures for messages. The system's reason is added only when the port reports one,
 * and the permission hint only alongside it; a lost port without a reason gets a default wording.
 */
#include "jobs/ports/PortFailure.h"

std::string portFailureText(const TSerial& serial, const std::string& text)
{
    const std::string reason = serial.LostReason();
    if (reason.empty())
        return text;
    std::string message = text + ": " + reason;
    if (const std::string group = serial.DeniedGroup(); !group.empty())
        message += ": add yourself to the " + group + " group (sudo usermod -aG " + group + " $USER) and log in again";
    return message;
}

std::string portLostText(const TSerial& serial)
{
    std::string reason = serial.LostReason();
    if (reason.empty())
        reason = "the device is no longer there";
    return "Port " + serial.deviceName() + " was lost: " + reason;
}
