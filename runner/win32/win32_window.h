#pragma once

#include <windows.h>

#include <string>

// A top-level window of the host: created hidden at a place given in logical
// pixels, shown by `reveal`, and, once `quitOnClose` is set, ending the
// message loop when it is destroyed. Subclasses put their content in through
// `afterOpen` and take it down in `beforeClose`.
class Win32Window
{
public:
    struct Point
    {
        unsigned int x;
        unsigned int y;
    };
    struct Size
    {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    bool openWindow(const std::wstring &title, Point origin, Size size);
    void reveal();
    // Restores the window when minimised and makes it the foreground window;
    // a window not yet revealed is left to its first frame.
    void bringToFront();
    void attachContent(HWND content);
    void closeWindow();

    [[nodiscard]] HWND windowHandle() const { return _window; }
    [[nodiscard]] HWND contentHandle() const { return _content; }
    void setQuitOnClose(bool quit) { _quitOnClose = quit; }

    static int activeWindowCount();
    // The window rectangle for `origin` and `size` on a monitor of `dpi`.
    static RECT scaledRect(Point origin, Size size, UINT dpi);

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool afterOpen() { return true; }
    virtual void beforeClose() {}

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    void fitContent();

    HWND _window = nullptr;
    HWND _content = nullptr;
    bool _quitOnClose = false;
};
