#include "command_line.h"
#include "host_window.h"
#include "single_instance.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int terminationPipe[2] = {-1, -1};

void onTermination(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

// The end of the desktop session (or a plain `kill`) closes the window as the user would, so what
// the app does on close (saving, an update waiting to be installed) still happens.
void closeOnTermination(QWindow *window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window->close();
    });
    struct sigaction action = {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    // A second signal ends the program at once, should closing hang.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    // Ties the window to its menu entry (task bars, notifications, Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("app.zolmar.postdesk"));
    // The window decides when the program ends, not the last-window rule.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    EngineProject project = EngineProject::fromProgramFolder(QCoreApplication::applicationDirPath());
    for (const QByteArray &argument : commandLineArguments(QCoreApplication::arguments()))
        project.arguments.append(QString::fromUtf8(argument));

    // A running instance takes the arguments (a mailto: link) and keeps its one window.
    SingleInstance instance;
    if (instance.handOver(project.arguments))
        return 0;
    instance.listen();

    HostWindow window(project);
    if (!window.openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}))
        return 1;
    window.setQuitOnClose(true);
    closeOnTermination(window.window());
    window.passArguments(project.arguments);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &window,
                     [&window](const QStringList &arguments) {
                         window.passArguments(arguments);
                         window.raise();
                     });
    return QGuiApplication::exec();
}
