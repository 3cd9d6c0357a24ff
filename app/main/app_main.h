#pragma once

#include <QtGlobal>

class QQuickView;

// The one entry the host program resolves in the application library. The host
// owns the process, the application object and the window; the library mounts
// the app into `view`. Returns false when the root could not be loaded, in which
// case the host shows nothing and exits with code 1.
extern "C" Q_DECL_EXPORT bool postdeskEnter(QQuickView *view);
