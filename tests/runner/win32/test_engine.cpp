/*
 * Implements the engine's C interface for the host's tests without drawing anything. It keeps the
 * project's arguments and makes a message-only child window as the view. That view answers a
 * posted draw message by running the one pending frame callback and logging what it sees of the
 * host's window. Each log line is appended to the file named by POSTDESK_TEST_LOG, and nothing is
 * logged when that variable is unset. The host creates the engine and then a view controller;
 * destroying the controller deletes the engine too. With POSTDESK_TEST_CLOSE set, each draw posts
 * WM_CLOSE to the top-level window, so a started program ends by itself.
 */
#include "app_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Arguments grow from creation and from later hand-overs. onFrame and user hold at most one
// pending callback, which is cleared before it runs.
struct PostdeskEngine
{
    std::vector<std::string> arguments;
    std::wstring appLibraryPath;
    PostdeskFrameCallback onFrame = nullptr;
    void *user = nullptr;
};

// The same engine pointer is also stored in the view's GWLP_USERDATA, where the window procedure
// finds it.
struct PostdeskViewController
{
    PostdeskEngine *engine = nullptr;
    HWND view = nullptr;
};

namespace {
// Posted by postdeskViewControllerForceRedraw; the view procedure treats only this message as a
// frame and passes every other one to DefWindowProcW.
constexpr UINT drawMessage = WM_APP + 1;
constexpr wchar_t viewClass[] = L"POSTDESK_TEST_VIEW";

// The file is opened, appended to and closed for each line, so every line is on disk at once,
// where the checks read it while the program is still running.
void logLine(const std::string &line)
{
    const char *path = std::getenv("POSTDESK_TEST_LOG");
    if (!path)
        return;
    if (FILE *file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Two lowercase digits per byte, so an argument with spaces or non-ASCII bytes stays one token on
// its log line; byte 0xF0 gives f0.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

LRESULT CALLBACK viewProcedure(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message != drawMessage)
        return DefWindowProcW(view, message, wparam, lparam);
    auto *engine = reinterpret_cast<PostdeskEngine *>(GetWindowLongPtrW(view, GWLP_USERDATA));
    const HWND top = GetAncestor(view, GA_ROOT);
    logLine("visible before frame " + std::to_string(IsWindowVisible(top) ? 1 : 0));
    // Clearing the callback before calling it makes each registration run once, and lets the
    // callback register a new one from inside.
    if (engine->onFrame) {
        PostdeskFrameCallback callback = engine->onFrame;
        engine->onFrame = nullptr;
        callback(engine->user);
    }
    RECT client, own;
    GetClientRect(top, &client);
    GetClientRect(view, &own);
    logLine("visible after frame " + std::to_string(IsWindowVisible(top) ? 1 : 0));
    logLine("view fills window " + std::to_string(EqualRect(&client, &own) ? 1 : 0));
    if (std::getenv("POSTDESK_TEST_CLOSE"))
        PostMessageW(top, WM_CLOSE, 0, 0);
    return 0;
}
} // namespace

extern "C" {

// Copies each argument, so the caller's array need not outlive the call, and logs each one in
// order on its own line.
PostdeskEngine *postdeskEngineCreate(const PostdeskProject *project)
{
    auto *engine = new PostdeskEngine;
    engine->appLibraryPath = project->appLibraryPath;
    for (int i = 0; i < project->argumentCount; ++i) {
        engine->arguments.emplace_back(project->arguments[i]);
        logLine("argument " + hex(project->arguments[i]));
    }
    return engine;
}

void postdeskEngineDestroy(PostdeskEngine *engine)
{
    delete engine;
}

void postdeskEngineSetNextFrameCallback(PostdeskEngine *engine, PostdeskFrameCallback callback, void *user)
{
    engine->onFrame = callback;
    engine->user = user;
}

void postdeskEngineReloadSystemFonts(PostdeskEngine *)
{
    logLine("fonts reloaded");
}

// Handed-over arguments are appended after the existing ones and logged together on one line; with
// none, the line is just "handed".
void postdeskEngineArguments(PostdeskEngine *engine, const char *const *arguments, int argumentCount)
{
    std::string line = "handed";
    for (int i = 0; i < argumentCount; ++i) {
        engine->arguments.emplace_back(arguments[i]);
        line += " " + hex(arguments[i]);
    }
    logLine(line);
}

PostdeskViewController *postdeskViewControllerCreate(int width, int height, PostdeskEngine *engine)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = viewProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = viewClass;
    // Only the first call can register the class; the result of later calls is ignored, so every
    // controller reuses it.
    RegisterClassW(&windowClass);
    // Created as a child of the desktop's message-only parent, then moved
    // into the host's window by the host.
    HWND view = CreateWindowExW(0, viewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!view)
        return nullptr;
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    return new PostdeskViewController{engine, view};
}

PostdeskEngine *postdeskViewControllerEngine(PostdeskViewController *controller)
{
    return controller->engine;
}

HWND postdeskViewControllerViewWindow(PostdeskViewController *controller)
{
    return controller->view;
}

// Never claims a message, so the host handles every one itself.
BOOL postdeskViewControllerHandleMessage(PostdeskViewController *, HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    return FALSE;
}

void postdeskViewControllerForceRedraw(PostdeskViewController *controller)
{
    PostMessageW(controller->view, drawMessage, 0, 0);
}

// Deletes the engine as well, so the engine belongs to the controller once the controller exists.
void postdeskViewControllerDestroy(PostdeskViewController *controller)
{
    DestroyWindow(controller->view);
    delete controller->engine;
    delete controller;
}
}
