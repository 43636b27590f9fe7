#include "cli/ExecutableDir.h"

#include "common/PathNames.h"

#include <filesystem>
#include <windows.h>

std::string executableDir()
{
    // A path longer than the buffer is cut short: try again with more room.
    for (DWORD room = MAX_PATH;; room *= 2) {
        std::wstring name(room, L'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), room);
        if (length == 0)
            return {};
        if (length < room) {
            name.resize(length);
            return common::utf8Text(std::filesystem::path(name).parent_path());
        }
        if (room >= 32768)
            return {};
    }
}
