#pragma once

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
