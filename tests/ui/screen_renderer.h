// The frame of the screen renderers: a throw-away home, the local service with
// demo data, the real app in a 1200 × 800 window pointed at it, and PNGs of what
// the window shows written to the output folder given on the command line.
#pragma once

#include <QString>

#include <functional>

class LocalService;
class QQuickView;

namespace render {

// Writes the window as <output folder>/<name>.png once it has come to rest.
bool shot(QQuickView &view, const QString &name);
// Reports a step that went wrong, with what the window showed then (failed-<name>.png).
bool fail(const char *step);
// Runs `screens` against the app; the exit code of the renderer. The app is
// pointed at the local service unless `baseUrl` names another address; with
// `tls` the service answers over HTTPS (update packages are only offered there)
// and the app trusts its test CA.
int run(int argc, char **argv, const char *name,
        const std::function<bool(QQuickView &, LocalService &)> &screens, const QString &baseUrl = {},
        bool tls = false);

} // namespace render
