#pragma once

#include "win32_window.h"

#include <QLibrary>
#include <QString>
#include <QStringList>

class QQuickView;

// Where the UI finds the application library and what it is started with.
struct EngineProject
{
    QString dataFolder;
    QString appLibrary;
    QStringList arguments;

    // The "data" folder beside the program.
    static EngineProject fromProgramFolder(const QString &programFolder);
};

// The window that hosts the app's view: loads the application library, lets it
// mount its UI, and shows the window only once the first frame is drawn.
class HostWindow : public Win32Window
{
    Q_OBJECT
public:
    explicit HostWindow(EngineProject project);
    ~HostWindow() override;

    [[nodiscard]] const EngineProject &project() const { return _project; }
    [[nodiscard]] QQuickView *view() const;
    // Gives the app the program's arguments (again, when a later start handed them over).
    void passArguments(const QStringList &arguments);
    // Brings the window to the front.
    void raise();

protected:
    QWindow *createWindow() override;
    bool afterOpen() override;
    void beforeClose() override;

private:
    EngineProject _project;
    QLibrary _library;
};
