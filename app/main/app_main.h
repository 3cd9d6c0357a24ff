#pragma once

#include <QStringList>
#include <QtGlobal>

class QQuickView;
class QWindow;

// The one entry the host program resolves in the application library. The host
// owns the process, the application object and the window; the library mounts
// the app into `view`. Returns false when the root could not be loaded, in which
// case the host shows nothing and exits with code 1.
extern "C" Q_DECL_EXPORT bool postdeskEnter(QQuickView *view);
// Puts the host's window where the user left it last time (the default place
// when that is on no screen any more) and remembers where it is moved.
extern "C" Q_DECL_EXPORT void postdeskPlaceWindow(QWindow *window);

// The program's arguments, passed by the host after postdeskEnter and again whenever
// a second start hands its arguments to this running one. A mailto: address among
// them becomes an inbound compose link; everything else is ignored.
extern "C" Q_DECL_EXPORT void postdeskArguments(const QStringList &arguments);
