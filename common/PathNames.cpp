/*
 * Splits, tests and joins UTF-8 path text under either Posix or Windows rules, taking the style as
 * an argument so both can run on any platform. fileNameStart and isAbsolutePath share the drive
 * test. joinPath builds on isAbsolutePath and withSeparator. isWindowsDeviceName cuts a path down
 * to its last component and base name before matching the reserved names. fsPath and utf8Text
 * convert through u8string, so no code page is involved.
 */
#include "common/PathNames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace common {

namespace {

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool hasDrive(std::string_view path, PathStyle style)
{
    return style == PathStyle::Windows && path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':';
}

std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

bool isPathSeparator(char c, PathStyle style)
{
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

std::size_t fileNameStart(std::string_view path, PathStyle style)
{
    // Scans from the end and returns the index just past the last separator: "a/b/c.h" has
    // separators at 1 and 3, so it returns 4.
    for (std::size_t at = path.size(); at > 0; --at)
        if (isPathSeparator(path[at - 1], style))
            return at;
    return hasDrive(path, style) ? 2 : 0;
}

bool isAbsolutePath(std::string_view path, PathStyle style)
{
    return (!path.empty() && isPathSeparator(path.front(), style)) || hasDrive(path, style);
}

std::string withSeparator(std::string folder, PathStyle style)
{
    if (!folder.empty() && !isPathSeparator(folder.back(), style))
        folder += style == PathStyle::Windows ? '\\' : '/';
    return folder;
}

std::string joinPath(const std::string& folder, const std::string& name, PathStyle style)
{
    // An absolute name already fixes its place, and an empty folder adds nothing, so name is
    // returned unchanged.
    if (folder.empty() || isAbsolutePath(name, style))
        return name;
    return withSeparator(folder, style) + name;
}

bool isWindowsDeviceName(std::string_view path)
{
    if (path.starts_with("\\\\.\\") || path.starts_with("//./"))
        return true;
    std::string_view name = path.substr(fileNameStart(path, PathStyle::Windows));
    // Windows reads "NUL.txt", "NUL:" and "NUL . " all as NUL.
    name = name.substr(0, std::min(name.find('.'), name.find(':')));
    // The find calls yield npos when there is neither '.' nor ':', so min keeps the whole name.
    // Trailing spaces are then dropped, so "NUL . " ends as "NUL".
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    const std::string base = upper(name);
    static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(plain.begin(), plain.end(), base) != plain.end())
        return true;
    // Exactly four characters ending in a digit from 1 to 9, so "COM1" and "lpt9" match but
    // "COM10" and "COM0" do not.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

std::filesystem::path fsPath(const std::string& utf8)
{
    // Bytes are copied unchanged into char8_t text, so std::filesystem reads them as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace common
