#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One running postdesk per user and session. The first start owns a mutex in
// the session's namespace, named after the user, and marks its window with a
// property of the same name; a later start hands its arguments (a mailto: link)
// to that window with WM_COPYDATA, lets it come to the front and ends, so one
// window stays on the profile.
class SingleInstance
{
public:
    // `name` defaults to one of the current user's own (see defaultName).
    explicit SingleInstance(std::wstring name = defaultName());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // "ZOLMAR.postdesk." and the user's security identifier.
    static std::wstring defaultName();

    // True when this start is the first of the user's session; it then keeps
    // the name until it ends.
    bool claim();
    // Hands `arguments` to the running instance's window; true when it took
    // them. Waits up to `timeoutMs` for the window, which is marked once the
    // running instance has loaded the app; returns false at once when the
    // running instance ends meanwhile, this start then owning the name.
    bool handOver(const std::vector<std::string> &arguments, DWORD timeoutMs = 10000);
    // Marks `window` as the one later starts hand over to.
    void markWindow(HWND window);

    // Marks a WM_COPYDATA as a hand-over of arguments, so other senders' data
    // is never taken for one.
    static constexpr ULONG_PTR handOverTag = 0x5A4D4131;
    // The message data of a hand-over, and the arguments read back from it;
    // nothing when the data is not a well-formed hand-over.
    static std::string packArguments(const std::vector<std::string> &arguments);
    static std::optional<std::vector<std::string>> receivedArguments(const COPYDATASTRUCT &data);

private:
    HWND findWindow() const;

    std::wstring _name;
    HANDLE _mutex = nullptr;
    bool _owner = false;
    ATOM _mark = 0;
};
