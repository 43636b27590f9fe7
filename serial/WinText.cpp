/*
 * Converts between UTF-8 and UTF-16 with two calls each: the first, with no buffer, returns the
 * size needed, and the second fills a string of that size. Empty input, or a failed first call,
 * gives an empty string.
 */
#include "serial/WinText.h"

namespace serial {

std::wstring wideFromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                              nullptr);
    return narrow;
}

std::string systemMessage(DWORD error)
{
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // buffer, so the local buffer's address is passed cast, and the text is later freed with
    // LocalFree.
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // length counts the characters without the terminator; on failure buffer stays null and length
    // is 0, which gives an empty text.
    std::wstring words(buffer ? buffer : L"", length);
    if (buffer)
        ::LocalFree(buffer);
    // "The system cannot find the file specified.\r\n" becomes "The system cannot find the file
    // specified".
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' ||
                              words.back() == L'.'))
        words.pop_back();
    // A code with no system text, such as 12345, gives "system error 12345".
    return words.empty() ? "system error " + std::to_string(error) : utf8FromWide(words);
}

} // namespace serial
