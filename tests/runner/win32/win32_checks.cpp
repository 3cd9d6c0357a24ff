// Checks of the Windows host, run under Wine: command-line conversion, window
// placement by DPI, the title-bar theme, the window staying hidden until the
// engine's first frame, the resources of the program file, and the program
// itself started with and without its application library, and a second start
// handing its arguments to the running one.
#include "command_line.h"
#include "host_window.h"
#include "single_instance.h"
#include "title_bar.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// wmain returns 0 only while failed stays at 0.
int passed = 0;
int failed = 0;

// A failed check is counted and printed but never stops the run, so later cases still run.
void check(bool ok, const std::string &what)
{
    (ok ? passed : failed)++;
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
}

// Keeps the trailing separator so names can be appended directly; with no separator, npos + 1
// wraps to 0 and the result is empty.
std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path, length);
    return program.substr(0, program.find_last_of(L"\\/") + 1);
}

// Lets char8_t literals be compared byte for byte with the std::string results under test.
std::string u8(const char8_t *text)
{
    return reinterpret_cast<const char *>(text);
}

// A surrogate pair becomes one four-byte sequence. Any unpaired surrogate empties the whole result
// rather than leaving a partial string, and input is cut at 32,767 UTF-16 units.
void toUtf8Cases()
{
    const std::wstring clef = L"\xD834\xDD1E"; // U+1D11E, outside the basic plane
    check(toUtf8(clef.c_str()) == u8(u8"\U0001D11E"), "toUtf8: a character outside the basic plane");
    check(toUtf8(L"h\x00E9llo") == u8(u8"h\u00E9llo"), "toUtf8: accented text");
    check(toUtf8(std::wstring(L"a\xD834z").c_str()).empty(), "toUtf8: unpaired high surrogate gives empty");
    check(toUtf8(std::wstring(L"\xDD1E").c_str()).empty(), "toUtf8: lone low surrogate gives empty");
    check(toUtf8(nullptr).empty(), "toUtf8: null gives empty");
    check(toUtf8(L"").empty(), "toUtf8: empty stays empty");
    const std::wstring longText(40000, L'x');
    check(toUtf8(longText.c_str()).size() == 32767, "toUtf8: reads at most 32,767 units");
}

void commandLineCases()
{
    const std::wstring line =
        L"\"C:\\Program Files\\ZOLMAR\\postdesk.exe\" mailto:a@zolmar.app \"two words\" \xD834\xDD1E \xD834x";
    // The quoted program path is dropped and "two words" stays one argument. The trailing unpaired
    // surrogate gives an empty string in its place, so the list still holds four entries.
    const std::vector<std::string> expected{"mailto:a@zolmar.app", "two words", u8(u8"\U0001D11E"), ""};
    check(commandLineArguments(line.c_str()) == expected,
          "commandLineArguments: program dropped, UTF-8 in order, unpaired surrogate empty");
    check(commandLineArguments(L"postdesk.exe").empty(), "commandLineArguments: no arguments");
}

void placementCases()
{
    struct Case
    {
        UINT dpi;
        RECT expected;
    };
    // Position and size scale by dpi / 96: at 144 DPI, 10 becomes 15 and 1280 x 720 becomes 1920 x
    // 1080, so right is 15 + 1920 = 1935 and bottom is 15 + 1080 = 1095.
    for (const Case &c : {Case{96, {10, 10, 1290, 730}}, Case{120, {12, 12, 1612, 912}},
                          Case{144, {15, 15, 1935, 1095}}, Case{192, {20, 20, 2580, 1460}}}) {
        const RECT r = Win32Window::scaledRect({10, 10}, {1280, 720}, c.dpi);
        check(EqualRect(&r, &c.expected) != 0, "window rectangle at " + std::to_string(c.dpi) + " DPI");
    }
}

constexpr wchar_t personalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// A null value deletes AppsUseLightTheme, the case where no preference is stored; otherwise the
// value is written as a REG_DWORD.
void setLightTheme(const DWORD *value)
{
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, value,
                        sizeof(*value));
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
}

// Between calls the registry value is changed and applyTitleBarTheme is called again on the same
// window. The last write puts 0 back, the value the run script set.
void titleBarCases()
{
    // The run script set the value to 0 with Wine's reg before this program started.
    check(appsUseLightTheme() == std::optional<bool>(false),
          "theme: value written by reg is read (dark apps)");
    const HWND window = CreateWindowExW(0, L"STATIC", L"theme", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    check(applyTitleBarTheme(window) == std::optional<bool>(true), "theme: dark apps give a dark title bar");
    const DWORD light = 1;
    setLightTheme(&light);
    check(applyTitleBarTheme(window) == std::optional<bool>(false),
          "theme: light apps give a light title bar");
    setLightTheme(nullptr);
    check(!applyTitleBarTheme(window).has_value(), "theme: a missing value leaves the title bar as it is");
    const DWORD dark = 0;
    setLightTheme(&dark);
    DestroyWindow(window);
}

// Runs the message loop until `done` or `timeoutMs` have passed.
bool pumpUntil(const std::function<bool()> &done, ULONGLONG timeoutMs = 5000)
{
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    MSG message;
    // done is tested before each round and once more after the deadline, so a condition met in the
    // last round still counts.
    while (!done() && GetTickCount64() < until) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    return done();
}

void hostWindowCases()
{
    {
        // The data folder holds no application library. This host is destroyed at the end of the
        // block, before the next one is made, which the count of one live window object below
        // depends on.
        HostWindow host(EngineProject::fromDataFolder(L"missing"));
        check(!host.openWindow(L"ZOLMAR Mail", {10, 10}, {1280, 720}),
              "host: no application library, no window");
        check(!host.windowHandle() || !IsWindowVisible(host.windowHandle()),
              "host: nothing shown without it");
    }
    HostWindow host(EngineProject::fromDataFolder(L"data"));
    check(Win32Window::activeWindowCount() == 1, "host: one window object alive");
    check(host.openWindow(L"ZOLMAR Mail", {10, 10}, {1280, 720}), "host: opens with the application library");
    const HWND window = host.windowHandle();
    // Stays hidden until the engine's first frame; the pump below lets the posted draw message
    // run.
    check(window && !IsWindowVisible(window), "host: hidden until the first frame");
    check(host.contentHandle() && GetParent(host.contentHandle()) == window, "host: the view is its child");
    check(pumpUntil([window] { return IsWindowVisible(window) != 0; }), "host: shown after the first frame");
    RECT rect;
    GetWindowRect(window, &rect);
    check(rect.right - rect.left == 1280 && rect.bottom - rect.top == 720, "host: 1280 x 720 at 96 DPI");

    // 1920 x 1080, the 1280 x 720 window scaled by 144 / 96.
    RECT suggested{40, 50, 1960, 1130};
    // SendMessageW runs the handler before returning, so the rectangle read next already shows the
    // move.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    GetWindowRect(window, &rect);
    check(EqualRect(&rect, &suggested) != 0, "host: a DPI change moves it to the suggested rectangle");
    RECT client, view;
    GetClientRect(window, &client);
    GetClientRect(host.contentHandle(), &view);
    check(EqualRect(&client, &view) != 0, "host: the view follows the window's size");

    // With quit-on-close set, destroying the window must post WM_QUIT and clear windowHandle; the
    // queue is drained to look for it.
    host.setQuitOnClose(true);
    DestroyWindow(window);
    MSG message;
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        quit = quit || message.message == WM_QUIT;
    check(quit && !host.windowHandle(), "host: closing the window ends the message loop");
}

// Empty when the resource is missing. The bytes are copied out, so they stay valid after
// FreeLibrary.
std::vector<unsigned char> resource(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    const HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const auto *data = static_cast<const unsigned char *>(LockResource(LoadResource(module, found)));
    return {data, data + SizeofResource(module, found)};
}

void resourceCases(const std::wstring &program)
{
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    check(module != nullptr, "resources: program file readable");
    if (!module)
        return;
#pragma pack(push, 2)
    // One icon-group entry, 14 bytes under 2-byte packing. Entries follow a 6-byte header whose
    // count is at offset 4.
    struct GroupEntry
    {
        BYTE width, height, colors, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    const std::vector<unsigned char> group = resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    std::vector<int> sizes;
    bool all32 = true;
    if (group.size() >= 6) {
        const WORD count = *reinterpret_cast<const WORD *>(&group[4]);
        // Stops at the stated count or where the data ends, whichever comes first, so a short
        // resource is never read past its end.
        for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(GroupEntry) <= group.size(); ++i) {
            GroupEntry entry;
            std::memcpy(&entry, &group[6 + i * sizeof(GroupEntry)], sizeof(entry));
            // In the icon format a width byte of 0 means 256 pixels.
            sizes.push_back(entry.width == 0 ? 256 : entry.width);
            all32 = all32 && entry.bitCount == 32;
        }
    }
    check(sizes == std::vector<int>{16, 24, 32, 48, 64, 128, 256} && all32,
          "resources: icon group 101 holds 16 to 256 pixels, 32-bit");

    const std::vector<unsigned char> manifest = resource(module, RT_MANIFEST, MAKEINTRESOURCEW(1));
    const std::string text(manifest.begin(), manifest.end());
    // The raw manifest text is searched for each marker and is not parsed as XML.
    check(text.find("PerMonitorV2") != std::string::npos && text.find("\"asInvoker\"") != std::string::npos &&
              text.find("uiAccess=\"false\"") != std::string::npos &&
              text.find("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a") != std::string::npos,
          "resources: manifest asks for PerMonitorV2, asInvoker and Windows 10");
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<unsigned char> info(size);
    const auto value = [&info](const wchar_t *name) {
        wchar_t *text = nullptr;
        UINT length = 0;
        // Only this one string block is queried; a name missing there yields empty text and fails
        // the comparison.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
        if (!VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void **>(&text), &length) || !text)
            return std::wstring();
        return std::wstring(text);
    };
    check(size && GetFileVersionInfoW(program.c_str(), 0, size, info.data()) &&
              value(L"ProductName") == L"ZOLMAR Mail" && value(L"FileDescription") == L"ZOLMAR Mail" &&
              value(L"InternalName") == L"postdesk" && value(L"OriginalFilename") == L"postdesk.exe" &&
              value(L"FileVersion") == L"1.0.0+1" && value(L"ProductVersion") == L"1.0.0+1",
          "resources: version information");
}

// Starts `program` with `arguments`; the process handle, or null.
HANDLE start(const std::wstring &program, const std::wstring &arguments)
{
    // The program is repeated, quoted, as the first token, because lpCommandLine is the whole
    // command line the child parses; CreateProcessW needs it writable, hence line.data().
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return nullptr;
    // Only the process handle is returned; finish closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for `process` to end and returns its exit code (or -1; a process
// still running after `timeoutMs` is ended with code 3).
DWORD finish(HANDLE process, DWORD timeoutMs = 20000)
{
    if (!process)
        return static_cast<DWORD>(-1);
    DWORD code = static_cast<DWORD>(-1);
    // The exit code is read only after a finished wait, so on a timeout the returned value stays
    // -1.
    if (WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 3);
    CloseHandle(process);
    return code;
}

DWORD run(const std::wstring &program, const std::wstring &arguments, DWORD timeoutMs = 20000)
{
    return finish(start(program, arguments), timeoutMs);
}

// A missing file gives an empty string, so a search in it simply fails.
std::string readAll(const std::wstring &path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void programCases(const std::wstring &folder)
{
    // The program without its application library.
    const std::wstring bare = folder + L"bare\\postdesk.exe";
    // The copy in bare has no data\app.so beside it and must end with code 1; a copy left by an
    // earlier run is overwritten.
    CreateDirectoryW((folder + L"bare").c_str(), nullptr);
    CopyFileW((folder + L"postdesk.exe").c_str(), bare.c_str(), FALSE);
    check(run(bare, L"") == 1, "program: exit code 1 without data\\app.so");

    const std::wstring log = folder + L"program.log";
    DeleteFileW(log.c_str());
    // The started program inherits these variables and its engine library reads them.
    // POSTDESK_TEST_CLOSE makes the first frame close the window, so run returns.
    SetEnvironmentVariableW(L"POSTDESK_TEST_LOG", log.c_str());
    SetEnvironmentVariableW(L"POSTDESK_TEST_CLOSE", L"1");
    const DWORD code = run(folder + L"postdesk.exe", L"mailto:x@zolmar.app \xD83D\xDE00");
    SetEnvironmentVariableW(L"POSTDESK_TEST_CLOSE", nullptr);
    SetEnvironmentVariableW(L"POSTDESK_TEST_LOG", nullptr);
    const std::string lines = readAll(log);
    check(code == 0, "program: exit code 0 after its window closes");
    // The engine logs each argument as hex of its UTF-8 bytes; the second value is the four-byte
    // form of the surrogate pair on the command line.
    check(lines.find("argument 6d61696c746f3a78407a6f6c6d61722e617070\n") != std::string::npos &&
              lines.find("argument f09f9880\n") != std::string::npos,
          "program: arguments reach the engine as UTF-8");
    check(lines.find("visible before frame 0\n") != std::string::npos &&
              lines.find("visible after frame 1\n") != std::string::npos,
          "program: the window is shown by the first frame, not before");
    check(lines.find("view fills window 1\n") != std::string::npos, "program: the view fills the window");
}
// The tag must match, the data must be whole, zero bytes with null data mean no arguments, and
// oversized data is refused.
void handOverMessageCases()
{
    const std::vector<std::string> arguments{"mailto:a@zolmar.app", "", u8(u8"\U0001F600 two words")};
    const std::string packed = SingleInstance::packArguments(arguments);
    const COPYDATASTRUCT tagged{SingleInstance::handOverTag, static_cast<DWORD>(packed.size()),
                                const_cast<char *>(packed.data())};
    check(SingleInstance::receivedArguments(tagged) == arguments,
          "hand-over: arguments (empty ones and UTF-8 outside the basic plane) read back in order");
    COPYDATASTRUCT foreign = tagged;
    foreign.dwData = 1;
    check(!SingleInstance::receivedArguments(foreign).has_value(),
          "hand-over: other WM_COPYDATA is not taken");
    COPYDATASTRUCT cut = tagged;
    --cut.cbData;
    check(!SingleInstance::receivedArguments(cut).has_value(), "hand-over: data cut short is refused");
    COPYDATASTRUCT none = tagged;
    none.cbData = 0;
    none.lpData = nullptr;
    check(SingleInstance::receivedArguments(none) == std::vector<std::string>{},
          "hand-over: a start without arguments hands over none");
    COPYDATASTRUCT huge = tagged;
    // One byte past 1 MiB, while lpData still points at the shorter packed buffer.
    huge.cbData = (1u << 20) + 1;
    check(!SingleInstance::receivedArguments(huge).has_value(), "hand-over: more than 1 MiB is refused");
}

// The top-level window of the class the host registers that belongs to `process`.
HWND hostWindowOf(HANDLE process)
{
    const DWORD id = GetProcessId(process);
    // Walks every top-level window of the host's class and keeps the one whose owning process id
    // matches, so windows of other starts are skipped.
    for (HWND window = FindWindowExW(nullptr, nullptr, L"ZOLMAR_POSTDESK_WINDOW", nullptr); window;
         window = FindWindowExW(nullptr, window, L"ZOLMAR_POSTDESK_WINDOW", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == id)
            return window;
    }
    return nullptr;
}

int hostWindowCount()
{
    int count = 0;
    // Counts windows of that class from any process on the desktop.
    for (HWND window = FindWindowExW(nullptr, nullptr, L"ZOLMAR_POSTDESK_WINDOW", nullptr); window;
         window = FindWindowExW(nullptr, window, L"ZOLMAR_POSTDESK_WINDOW", nullptr))
        ++count;
    return count;
}

void singleInstanceCases(const std::wstring &folder)
{
    const std::wstring program = folder + L"postdesk.exe";
    const std::wstring log = folder + L"instance.log";
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"POSTDESK_TEST_LOG", log.c_str());
    // The first start stays running; its handle is kept for finish at the end.
    const HANDLE first = start(program, L"mailto:first@zolmar.app");
    // A program start under Wine on a busy machine can take seconds.
    const bool shown = pumpUntil(
        [&log] { return readAll(log).find("visible after frame 1\n") != std::string::npos; }, 20000);
    const HWND window = hostWindowOf(first);
    check(shown && window, "single instance: the first start shows its window");

    // The running window is minimised and another window is in front when the
    // user starts the program again.
    ShowWindow(window, SW_MINIMIZE);
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                       200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    // Waiting until the other window is in front means the later check shows the second start
    // brought the first window back.
    pumpUntil([other] { return GetForegroundWindow() == other; });

    // run waits for the second start to end. Exit code 0, with the first still running and one
    // window, shows it handed over rather than opening its own window.
    const DWORD second = run(program, L"\"mailto:second@zolmar.app?subject=Hi there\" \xD83D\xDE00", 10000);
    check(second == 0, "single instance: a second start hands over and ends with 0");
    // "mailto:second@zolmar.app?subject=Hi there", then U+1F600 as UTF-8.
    check(readAll(log).find("handed 6d61696c746f3a7365636f6e64407a6f6c6d61722e6170703f7375626a6563743d48"
                            "69207468657265 f09f9880\n") != std::string::npos,
          "single instance: the running one gets its arguments as UTF-8");
    check(pumpUntil([window] { return !IsIconic(window) && GetForegroundWindow() == window; }),
          "single instance: the running window is restored and brought to the front");
    check(WaitForSingleObject(first, 0) == WAIT_TIMEOUT && hostWindowCount() == 1,
          "single instance: the first stays, with the one window");
    // The earlier hand-over line ends in hex, so "handed\n" matches only the bare line of a start
    // without arguments.
    check(run(program, L"", 10000) == 0 && readAll(log).find("handed\n") != std::string::npos,
          "single instance: a start without arguments only raises the running one");
    DestroyWindow(other);

    // WM_CLOSE ends the first instance; finish waits 10 seconds for it and returns its exit code.
    PostMessageW(window, WM_CLOSE, 0, 0);
    check(finish(first, 10000) == 0, "single instance: the first ends with 0 when its window closes");
    SetEnvironmentVariableW(L"POSTDESK_TEST_LOG", nullptr);
}
} // namespace

// Each group reports through check and goes on after failures; the exit code is 1 if any check
// failed.
int wmain()
{
    const std::wstring folder = programFolder();
    toUtf8Cases();
    commandLineCases();
    placementCases();
    titleBarCases();
    hostWindowCases();
    resourceCases(folder + L"postdesk.exe");
    programCases(folder);
    handOverMessageCases();
    singleInstanceCases(folder);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
