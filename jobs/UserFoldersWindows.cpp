#include "jobs/UserFolders.h"

#include "common/Environment.h"
#include "common/WindowsText.h"

#include <memory>
#include <shlobj.h>
#include <windows.h>

std::string userDataFolder()
{
    // The variable first, as XDG_DATA_HOME on Linux: a test or a portable
    // setup can move the folder.
    if (std::optional<std::string> variable = common::environmentValue("LOCALAPPDATA"))
        return *variable;
    PWSTR folder = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder);
    const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(folder, ::CoTaskMemFree);
    if (SUCCEEDED(found) && folder && *folder)
        return common::utf8Text(folder);
    return ".";
}

bool filesBesideTheProgram()
{
    return false;
}

bool folderWritable(const std::string& dir)
{
    // The read-only attribute of a folder does not stop new files in it;
    // only making one tells.
    const std::wstring probe =
        common::wideText(dir) + L"\\.flashupload-probe." + std::to_wstring(::GetCurrentProcessId());
    const HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}
