/*
 * Starts the host: it sets up COM for this thread, reads the project and the command line, and
 * then does one of two things. Either it hands the arguments to a running instance and ends, or it
 * opens the window and runs the message loop.
 */
#include "command_line.h"
#include "console.h"
#include "host_window.h"
#include "single_instance.h"

#include <objbase.h>
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = EngineProject::fromDataFolder(L"data");
    project.arguments = commandLineArguments();

    // A running instance takes the arguments (a mailto: link) and keeps its one window.
    SingleInstance instance;
    // handOver is tried only when claim fails; if handOver fails too, this start opens its own
    // window.
    if (!instance.claim() && instance.handOver(project.arguments)) {
        CoUninitialize();
        return EXIT_SUCCESS;
    }

    HostWindow window(project);
    if (!window.openWindow(L"ZOLMAR Mail", {10, 10}, {1280, 720}))
        return EXIT_FAILURE;
    window.setQuitOnClose(true);
    instance.markWindow(window.windowHandle());

    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return EXIT_SUCCESS;
}
