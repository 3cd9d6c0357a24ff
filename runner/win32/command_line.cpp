/*
 * Splits the Windows command line with CommandLineToArgvW and converts each argument after the
 * program path to UTF-8; a failed split gives no arguments, a failed conversion an empty string.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace {
constexpr size_t maxArgumentUnits = 32767;
}

std::string toUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // Capping at 32,767 units keeps the length within int for the conversion calls.
    const int units = static_cast<int>(wcsnlen(text, maxArgumentUnits));
    if (units == 0)
        return {};
    // A sizing call with no buffer; WC_ERR_INVALID_CHARS makes an unpaired surrogate fail it.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), bytes, nullptr,
                            nullptr) != bytes)
        return {};
    return utf8;
}

std::vector<std::string> commandLineArguments(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(argv[i]));
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> commandLineArguments()
{
    return commandLineArguments(GetCommandLineW());
}
