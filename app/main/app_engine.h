#pragma once

// What the Windows host program calls in the application library: the library
// runs the UI engine and hands the host a child window to put in its own. Plain
// C, so the host needs nothing of the UI toolkit.

#include <windows.h>

#ifdef POSTDESK_ENGINE_LIBRARY
#define POSTDESK_ENGINE_API __declspec(dllexport)
#else
#define POSTDESK_ENGINE_API __declspec(dllimport)
#endif

extern "C" {

// Paths are relative to the program's folder; the library resolves them.
struct PostdeskProject
{
    const wchar_t *assetsPath;
    const wchar_t *icuDataPath;
    const wchar_t *appLibraryPath;
    const char *const *arguments; // UTF-8
    int argumentCount;
};

struct PostdeskEngine;
struct PostdeskViewController;
typedef void (*PostdeskFrameCallback)(void *user);

POSTDESK_ENGINE_API PostdeskEngine *postdeskEngineCreate(const PostdeskProject *project);
POSTDESK_ENGINE_API void postdeskEngineDestroy(PostdeskEngine *engine);
// Called once, after the next frame the engine draws.
POSTDESK_ENGINE_API void postdeskEngineSetNextFrameCallback(PostdeskEngine *engine,
                                                            PostdeskFrameCallback callback, void *user);
POSTDESK_ENGINE_API void postdeskEngineReloadSystemFonts(PostdeskEngine *engine);
// The arguments of a later start of the program (UTF-8), which handed them to
// this running one instead of opening a window of its own.
POSTDESK_ENGINE_API void postdeskEngineArguments(PostdeskEngine *engine, const char *const *arguments,
                                                 int argumentCount);

// The controller owns the engine from here on.
POSTDESK_ENGINE_API PostdeskViewController *postdeskViewControllerCreate(int width, int height,
                                                                         PostdeskEngine *engine);
POSTDESK_ENGINE_API PostdeskEngine *postdeskViewControllerEngine(PostdeskViewController *controller);
// The view's child window; null when there is no view.
POSTDESK_ENGINE_API HWND postdeskViewControllerViewWindow(PostdeskViewController *controller);
// Offers a message of the top-level window; true when the engine handled it, with its result.
POSTDESK_ENGINE_API BOOL postdeskViewControllerHandleMessage(PostdeskViewController *controller, HWND window,
                                                             UINT message, WPARAM wparam, LPARAM lparam,
                                                             LRESULT *result);
POSTDESK_ENGINE_API void postdeskViewControllerForceRedraw(PostdeskViewController *controller);
POSTDESK_ENGINE_API void postdeskViewControllerDestroy(PostdeskViewController *controller);
}
