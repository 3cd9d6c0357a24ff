#pragma once

#include "app_engine.h"
#include "win32_window.h"

#include <memory>
#include <string>
#include <vector>

// Where the engine finds its assets and the application library, relative to
// the program's folder, and what the app's entry is started with.
struct EngineProject
{
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::vector<std::string> arguments;

    static EngineProject fromDataFolder(const std::wstring &folder);
};

// The window that hosts the engine's view: the application library runs the
// engine and lends its view as a child window; the window is shown only once
// the engine has drawn its first frame.
class HostWindow : public Win32Window
{
public:
    explicit HostWindow(EngineProject project);
    ~HostWindow() override;

    [[nodiscard]] const EngineProject &project() const { return _project; }
    // Passes the arguments of a later start to the engine and brings the
    // window to the front; false while there is no engine to take them.
    bool takeArguments(const std::vector<std::string> &arguments);

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool afterOpen() override;
    void beforeClose() override;

private:
    struct Library;

    EngineProject _project;
    std::unique_ptr<Library> _library;
    PostdeskViewController *_viewController = nullptr;
};
