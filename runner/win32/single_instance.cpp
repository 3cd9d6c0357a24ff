#include "single_instance.h"

#include <sddl.h>

#include <iterator>
#include <memory>
#include <string_view>

namespace {
// The same limit the running instance puts on what it reads from a later start.
constexpr DWORD maxMessageBytes = 1 << 20;
// How long one send may wait for a running instance that is busy.
constexpr UINT sendTimeoutMs = 5000;
constexpr DWORD retryMs = 50;

struct WindowSearch
{
    const wchar_t *property;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM search) noexcept
{
    auto *s = reinterpret_cast<WindowSearch *>(search);
    if (!GetPropW(window, s->property))
        return TRUE;
    s->found = window;
    return FALSE;
}

// The current user's security identifier as text; empty when it cannot be read.
std::wstring userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::wstring text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto user = std::make_unique<unsigned char[]>(size);
    wchar_t *sid = nullptr;
    if (size && GetTokenInformation(token, TokenUser, user.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(user.get())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}
} // namespace

SingleInstance::SingleInstance(std::wstring name) : _name(std::move(name)) {}

SingleInstance::~SingleInstance()
{
    if (_owner)
        ReleaseMutex(_mutex);
    if (_mutex)
        CloseHandle(_mutex);
    if (_mark)
        GlobalDeleteAtom(_mark);
}

std::wstring SingleInstance::defaultName()
{
    std::wstring user = userSid();
    if (user.empty()) {
        wchar_t name[257];
        DWORD length = static_cast<DWORD>(std::size(name));
        user = GetUserNameW(name, &length) ? name : L"user";
    }
    return L"ZOLMAR.postdesk." + user;
}

bool SingleInstance::claim()
{
    // "Local\" keeps the name to this session; other sessions run their own.
    _mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + _name).c_str());
    // Without the mutex nothing can be handed over: this start runs on its own.
    _owner = !_mutex || GetLastError() != ERROR_ALREADY_EXISTS;
    return _owner;
}

HWND SingleInstance::findWindow() const
{
    WindowSearch search{_name.c_str(), nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool SingleInstance::handOver(const std::vector<std::string> &arguments, DWORD timeoutMs)
{
    const std::string message = packArguments(arguments);
    COPYDATASTRUCT data{handOverTag, static_cast<DWORD>(message.size()),
                        message.empty() ? nullptr : const_cast<char *>(message.data())};
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    do {
        if (const HWND window = findWindow()) {
            // This start was just launched by the user and may take the
            // foreground; it passes that right on to the running instance.
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            AllowSetForegroundWindow(process);
            DWORD_PTR taken = FALSE;
            if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                    sendTimeoutMs, &taken) &&
                taken == TRUE)
                return true;
        }
        // The running instance ended (or gave up the name): this start is the first now.
        const DWORD wait = WaitForSingleObject(_mutex, retryMs);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            _owner = true;
            return false;
        }
    } while (GetTickCount64() < until);
    return false;
}

void SingleInstance::markWindow(HWND window)
{
    // The property is set by atom so that the atom is ours to release: the
    // system drops the property with the window but keeps a string's atom.
    if (!_mark)
        _mark = GlobalAddAtomW(_name.c_str());
    if (_mark)
        SetPropW(window, MAKEINTATOM(_mark), reinterpret_cast<HANDLE>(1));
}

std::string SingleInstance::packArguments(const std::vector<std::string> &arguments)
{
    std::string message;
    for (const std::string &argument : arguments) {
        message += argument;
        message += '\0';
    }
    return message;
}

std::optional<std::vector<std::string>> SingleInstance::receivedArguments(const COPYDATASTRUCT &data)
{
    if (data.dwData != handOverTag || data.cbData > maxMessageBytes || (data.cbData && !data.lpData))
        return std::nullopt;
    const std::string_view message(static_cast<const char *>(data.lpData), data.cbData);
    if (!message.empty() && message.back() != '\0')
        return std::nullopt;
    std::vector<std::string> arguments;
    for (size_t start = 0; start < message.size();) {
        const size_t end = message.find('\0', start);
        arguments.emplace_back(message.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}
