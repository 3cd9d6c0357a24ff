/*
 * Gives top-level windows a shared window class and sends each window's messages to the C++ object
 * that owns it. openWindow registers the class once and passes `this` through CreateWindowExW.
 * windowProcedure then stores that pointer on WM_NCCREATE and forwards later messages to the
 * virtual handleMessage until WM_NCDESTROY. A subclass adds a child through attachContent, which
 * stays fitted to the client area. afterOpen and beforeClose frame the window's life.
 */
#include "win32_window.h"

#include "resource.h"
#include "title_bar.h"

namespace {
constexpr wchar_t windowClassName[] = L"ZOLMAR_POSTDESK_WINDOW";
// Counts live objects. The destructor lowers it before calling closeWindow, so the last object's
// destruction unregisters the class.
int activeWindows = 0;
bool classRegistered = false;

// Per-monitor DPI comes from the system; systems before Windows 8.1 lack the
// call and get the default.
UINT monitorDpi(HMONITOR monitor)
{
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    // Stays at 96 when Shcore or the function is missing or the call fails; only the horizontal
    // value is returned.
    UINT dpiX = USER_DEFAULT_SCREEN_DPI;
    UINT dpiY = USER_DEFAULT_SCREEN_DPI;
    if (HMODULE shcore = LoadLibraryA("Shcore.dll")) {
        if (auto getDpi = reinterpret_cast<GetDpiForMonitorFn>(
                reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor"))))
            if (FAILED(getDpi(monitor, 0 /* effective DPI */, &dpiX, &dpiY)))
                dpiX = USER_DEFAULT_SCREEN_DPI;
        FreeLibrary(shcore);
    }
    return dpiX;
}

// Called during WM_NCCREATE, where the system accepts this call; when User32 lacks the function,
// nothing happens.
void enableNonClientDpiScaling(HWND window)
{
    using EnableFn = BOOL(WINAPI *)(HWND);
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    if (auto enable = reinterpret_cast<EnableFn>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

void registerWindowClass(WNDPROC procedure)
{
    WNDCLASSW windowClass{};
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.lpfnWndProc = procedure;
    RegisterClassW(&windowClass);
}
} // namespace

Win32Window::Win32Window()
{
    ++activeWindows;
}

Win32Window::~Win32Window()
{
    --activeWindows;
    closeWindow();
}

int Win32Window::activeWindowCount()
{
    return activeWindows;
}

RECT Win32Window::scaledRect(Point origin, Size size, UINT dpi)
{
    // At 144 DPI the scale is 1.5, so origin {10,10} and size {1280,720} give left 15, top 15,
    // right 1935 and bottom 1095. Fractions are truncated.
    const double scale = static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
    const auto scaled = [scale](unsigned int value) { return static_cast<LONG>(value * scale); };
    const LONG left = scaled(origin.x);
    const LONG top = scaled(origin.y);
    return {left, top, left + scaled(size.width), top + scaled(size.height)};
}

bool Win32Window::openWindow(const std::wstring &title, Point origin, Size size)
{
    // Closing first lets the same object open again; it also runs beforeClose.
    closeWindow();
    if (!classRegistered) {
        registerWindowClass(windowProcedure);
        classRegistered = true;
    }
    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // The DPI is that of the monitor nearest the unscaled origin.
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const RECT rect = scaledRect(origin, size, monitorDpi(monitor));
    // Without WS_VISIBLE the window stays hidden until reveal. `this` travels in the create
    // parameters, and windowProcedure sets _window from them before this call returns.
    const HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, rect.left,
                                        rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    return afterOpen();
}

void Win32Window::reveal()
{
    ShowWindow(_window, SW_SHOWNORMAL);
}

void Win32Window::bringToFront()
{
    if (!_window || !IsWindowVisible(_window))
        return;
    if (IsIconic(_window))
        ShowWindow(_window, SW_RESTORE);
    SetForegroundWindow(_window);
}

void Win32Window::attachContent(HWND content)
{
    // The child fills the whole client area, and WM_SIZE keeps it fitted from then on.
    _content = content;
    SetParent(content, _window);
    fitContent();
    SetFocus(content);
}

void Win32Window::fitContent()
{
    RECT frame;
    GetClientRect(_window, &frame);
    MoveWindow(_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

void Win32Window::closeWindow()
{
    // beforeClose runs even when no window is open, including from the destructor.
    beforeClose();
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    // The class is unregistered only when no Win32Window object remains.
    if (activeWindows == 0 && classRegistered) {
        UnregisterClassW(windowClassName, nullptr);
        classRegistered = false;
    }
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept
{
    // WM_NCCREATE is the first message that carries the create parameters. The object is stored in
    // GWLP_USERDATA here so that every later message can find it.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_window = window;
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        // The object may be gone once the window is: nothing reaches it after this.
        if (message == WM_NCDESTROY)
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        else
            return self->handleMessage(window, message, wparam, lparam);
    }
    // Messages before WM_NCCREATE, and any after WM_NCDESTROY, get default handling.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Clearing the handle first keeps closeWindow from destroying this window a second time
        // while it is already being destroyed.
        _window = nullptr;
        closeWindow();
        // The posted quit makes GetMessageW return 0, which ends the loop in wWinMain.
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam holds the system's suggested rectangle for the new DPI.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (_content)
            fitContent();
        return 0;
    case WM_ACTIVATE:
        if (_content)
            SetFocus(_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // Reapplied when the DWM colours change, so a switch of theme reaches the title bar.
        applyTitleBarTheme(window);
        return 0;
    default:
        // The handle of the message itself: the stored one is already gone for
        // the messages that follow WM_DESTROY.
        return DefWindowProcW(window, message, wparam, lparam);
    }
}
