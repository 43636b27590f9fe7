#include "cli/Console.h"

#include "serial/WinApi.h"
#include "serial/WinText.h"

#include <shellapi.h>

#include <memory>

std::vector<std::string> programArguments(int, char**)
{
    // main's argv is in the ANSI code page: names outside it are lost there.
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> words(::CommandLineToArgvW(::GetCommandLineW(), &count),
                                                                  &::LocalFree);
    std::vector<std::string> args;
    for (int i = 1; words && i < count; ++i)
        args.push_back(serial::utf8FromWide(words.get()[i]));
    return args;
}

namespace {

// Wine's console takes the flag for control sequences, then prints them as
// text on the terminal it runs in.
bool consoleOfWine()
{
    const HMODULE system = ::GetModuleHandleW(L"ntdll.dll");
    return system && ::GetProcAddress(system, "wine_get_version") != nullptr;
}

} // namespace

ConsoleInfo prepareConsole()
{
    ::SetConsoleOutputCP(CP_UTF8);
    ConsoleInfo info;
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // A console without control sequences (before Windows 10, or Wine's)
    // gets plain lines, as a file does.
    if (::GetConsoleMode(output, &mode) && !consoleOfWine() &&
        ::SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        info.outputTerminal = true;
        CONSOLE_SCREEN_BUFFER_INFO screen{};
        if (::GetConsoleScreenBufferInfo(output, &screen))
            info.columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    }
    info.inputTerminal = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    return info;
}
