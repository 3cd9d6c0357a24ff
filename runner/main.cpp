#include "command_line.h"
#include "host_window.h"
#include "single_instance.h"

#include <QGuiApplication>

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
    window.passArguments(project.arguments);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &window,
                     [&window](const QStringList &arguments) {
                         window.passArguments(arguments);
                         window.raise();
                     });
    return QGuiApplication::exec();
}
