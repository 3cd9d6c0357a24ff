/*
 * Hosts the application's engine in a native window: afterOpen loads the library beside the
 * program, resolves its entry points, creates an engine and a view controller sized to the client
 * area, attaches the controller's window and reveals the host on the engine's next frame.
 * handleMessage takes arguments from a later start through WM_COPYDATA, then offers each message
 * to the controller before the base window. beforeClose destroys the controller; the Library
 * destructor frees the module.
 */
#include "host_window.h"

#include "single_instance.h"

#include <utility>

// The calls the host makes into the application library, looked up by name
// once the library is loaded.
struct HostWindow::Library
{
    HMODULE module = nullptr;
    decltype(&postdeskEngineCreate) engineCreate = nullptr;
    decltype(&postdeskEngineDestroy) engineDestroy = nullptr;
    decltype(&postdeskEngineSetNextFrameCallback) setNextFrameCallback = nullptr;
    decltype(&postdeskEngineReloadSystemFonts) reloadSystemFonts = nullptr;
    decltype(&postdeskEngineArguments) passArguments = nullptr;
    decltype(&postdeskViewControllerCreate) controllerCreate = nullptr;
    decltype(&postdeskViewControllerEngine) controllerEngine = nullptr;
    decltype(&postdeskViewControllerViewWindow) viewWindow = nullptr;
    decltype(&postdeskViewControllerHandleMessage) handleMessage = nullptr;
    decltype(&postdeskViewControllerForceRedraw) forceRedraw = nullptr;
    decltype(&postdeskViewControllerDestroy) controllerDestroy = nullptr;

    ~Library()
    {
        if (module)
            FreeLibrary(module);
    }

    // Stores the export `name` in `function`, cast to its declared type, and reports whether it
    // exists.
    template <typename Fn> bool find(Fn &function, const char *name)
    {
        function = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(module, name)));
        return function != nullptr;
    }

    bool load(const std::wstring &path)
    {
        module = LoadLibraryW(path.c_str());
        // All eleven entry points must resolve; the chain stops at the first missing one and load
        // returns false.
        return module && find(engineCreate, "postdeskEngineCreate") &&
               find(engineDestroy, "postdeskEngineDestroy") &&
               find(setNextFrameCallback, "postdeskEngineSetNextFrameCallback") &&
               find(reloadSystemFonts, "postdeskEngineReloadSystemFonts") &&
               find(passArguments, "postdeskEngineArguments") &&
               find(controllerCreate, "postdeskViewControllerCreate") &&
               find(controllerEngine, "postdeskViewControllerEngine") &&
               find(viewWindow, "postdeskViewControllerViewWindow") &&
               find(handleMessage, "postdeskViewControllerHandleMessage") &&
               find(forceRedraw, "postdeskViewControllerForceRedraw") &&
               find(controllerDestroy, "postdeskViewControllerDestroy");
    }
};

namespace {
// Relative paths of the project are taken from the program's folder, not from
// wherever the program was started.
std::wstring besideProgram(const std::wstring &relative)
{
    std::wstring program(MAX_PATH, L'\0');
    // GetModuleFileNameW fills the whole buffer when it truncates, so the buffer doubles from
    // MAX_PATH until the path fits.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    // Keeps the program's folder with its trailing separator: C:\App\mail.exe and data\qml give
    // C:\App\data\qml.
    return program.substr(0, program.find_last_of(L"\\/") + 1) + relative;
}
} // namespace

EngineProject EngineProject::fromDataFolder(const std::wstring &folder)
{
    // Paths of the qml folder, ICU data and app library under `folder`, resolved against the
    // program's folder by besideProgram in afterOpen.
    return {folder + L"\\qml", folder + L"\\icudtl.dat", folder + L"\\app.so", {}};
}

HostWindow::HostWindow(EngineProject project) : _project(std::move(project)) {}

HostWindow::~HostWindow()
{
    closeWindow();
}

bool HostWindow::afterOpen()
{
    if (!Win32Window::afterOpen())
        return false;
    RECT frame;
    GetClientRect(windowHandle(), &frame);

    _library = std::make_unique<Library>();
    if (!_library->load(besideProgram(_project.appLibraryPath)))
        return false;
    const std::wstring assets = besideProgram(_project.assetsPath);
    const std::wstring icuData = besideProgram(_project.icuDataPath);
    const std::wstring appLibrary = besideProgram(_project.appLibraryPath);
    // These C strings point into _project.arguments and the local path strings, which outlive the
    // engineCreate call.
    std::vector<const char *> arguments;
    for (const std::string &argument : _project.arguments)
        arguments.push_back(argument.c_str());
    const PostdeskProject project{assets.c_str(), icuData.c_str(), appLibrary.c_str(), arguments.data(),
                                  static_cast<int>(arguments.size())};

    PostdeskEngine *engine = _library->engineCreate(&project);
    if (!engine)
        return false;
    _viewController = _library->controllerCreate(frame.right - frame.left, frame.bottom - frame.top, engine);
    if (!_viewController) {
        // Without a controller the new engine is destroyed before failing.
        _library->engineDestroy(engine);
        return false;
    }
    const HWND view = _library->viewWindow(_viewController);
    if (!_library->controllerEngine(_viewController) || !view)
        return false;
    attachContent(view);
    // The engine's next frame reveals this window, passed as the callback's context; forceRedraw
    // then asks for that frame.
    _library->setNextFrameCallback(
        _library->controllerEngine(_viewController),
        [](void *self) { static_cast<HostWindow *>(self)->reveal(); }, this);
    _library->forceRedraw(_viewController);
    return true;
}

bool HostWindow::takeArguments(const std::vector<std::string> &arguments)
{
    // False before the controller exists or after beforeClose, which becomes the FALSE answer to
    // WM_COPYDATA.
    if (!_viewController)
        return false;
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    _library->passArguments(_library->controllerEngine(_viewController), pointers.data(),
                            static_cast<int>(pointers.size()));
    bringToFront();
    return true;
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // A later start of the program hands over its arguments: the host's own
    // protocol, not a message for the engine.
    if (message == WM_COPYDATA && lparam) {
        // Only a WM_COPYDATA that receivedArguments recognizes is answered here; any other goes on
        // to the controller.
        if (const auto arguments =
                SingleInstance::receivedArguments(*reinterpret_cast<const COPYDATASTRUCT *>(lparam)))
            return takeArguments(*arguments) ? TRUE : FALSE;
    }
    if (_viewController) {
        LRESULT result = 0;
        // A message the controller handles returns its result; otherwise WM_FONTCHANGE also
        // reloads the engine's system fonts, and the base window handles the message.
        if (_library->handleMessage(_viewController, window, message, wparam, lparam, &result))
            return result;
        if (message == WM_FONTCHANGE)
            _library->reloadSystemFonts(_library->controllerEngine(_viewController));
    }
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void HostWindow::beforeClose()
{
    // Clearing the pointer stops later messages and takeArguments from calling into the destroyed
    // controller.
    if (_viewController) {
        _library->controllerDestroy(_viewController);
        _viewController = nullptr;
    }
}
