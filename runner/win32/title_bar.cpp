/*
 * Reads the user's apps-theme setting from the registry and sets the window's DWM dark-mode
 * attribute to match, so the title bar follows the light or dark choice.
 */
#include "title_bar.h"

#include <dwmapi.h>

namespace {
// Older SDK headers do not name this attribute yet.
constexpr DWORD useImmersiveDarkMode = 20;
constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
} // namespace

std::optional<bool> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

std::optional<bool> applyTitleBarTheme(HWND window)
{
    const std::optional<bool> light = appsUseLightTheme();
    if (!light)
        return std::nullopt;
    // Dark is the inverse of the setting: a stored 0 means dark.
    const BOOL dark = *light ? FALSE : TRUE;
    DwmSetWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof(dark));
    return dark == TRUE;
}
