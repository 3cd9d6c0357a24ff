#pragma once

#include <windows.h>

#include <optional>

// Whether the user's apps use the light theme; nothing when the setting cannot be read.
std::optional<bool> appsUseLightTheme();
// Gives the window's title bar the dark mode exactly when apps use the dark
// theme; returns the mode applied (dark = true), nothing when the setting is
// unreadable and the title bar keeps the system default.
std::optional<bool> applyTitleBarTheme(HWND window);
