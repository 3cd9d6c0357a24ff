// Start-up of the app next to a bare Qt Quick window of the same size, in
// interleaved pairs (the order swaps every pair), on the platform plugin of the
// environment (QT_QPA_PLATFORM: xcb under a display, or offscreen):
//   - launch → first frame: bare window; app signed in; app signed out;
//   - launch → the first frame that holds inbox rows, drawn from the copy saved
//     on this device while the service is out of reach.
// Run under scripts/with-keyring.sh (the saved sign-in's token lives in the
// system credential store):
//   scripts/with-keyring.sh build/default/bin/bench_startup [pairs]
#include "local_service.h"
#include "probe_runs.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int pairs = std::max(1, QCoreApplication::arguments().value(1, QStringLiteral("9")).toInt());
    QTextStream out(stdout);

    LocalService service;
    BenchHome signedIn(QString{});
    BenchHome signedOut(unreachableBaseUrl());
    if (!service.start()) {
        out << "the local service did not start\n";
        return 1;
    }
    signedIn.setBaseUrl(service.baseUrl());
    if (!signedIn.signIn(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))) {
        out << "could not sign in and save the inbox\n";
        return 1;
    }
    service.stop();
    signedIn.setBaseUrl(unreachableBaseUrl());

    QList<double> bare, app, appOut, rows, ratio, ratioOut, rowsRatio, rowsAfter;
    for (int pair = 0; pair < pairs; ++pair) {
        QJsonObject b, a, o;
        const auto runBare = [&] { b = runProbe({QStringLiteral("bare")}, signedIn.environment()); };
        const auto runApps = [&] {
            a = runProbe({QStringLiteral("app"), QStringLiteral("--rows")}, signedIn.environment());
            o = runProbe({QStringLiteral("app")}, signedOut.environment());
        };
        if (pair % 2 == 0) {
            runBare();
            runApps();
        } else {
            runApps();
            runBare();
        }
        for (const QJsonObject &result : {b, a, o}) {
            if (result.contains("error")) {
                out << "pair " << pair + 1 << ": " << result.value("error").toString() << "\n";
                return 1;
            }
        }
        const double bareMs = b.value("firstFrameMs").toDouble();
        bare << bareMs;
        app << a.value("firstFrameMs").toDouble();
        appOut << o.value("firstFrameMs").toDouble();
        rows << a.value("rowsMs").toDouble();
        ratio << app.last() / bareMs;
        ratioOut << appOut.last() / bareMs;
        rowsRatio << rows.last() / bareMs;
        rowsAfter << rows.last() - app.last();
        out << "pair " << pair + 1 << ": bare " << bareMs << " ms, app " << app.last() << " ms (rows "
            << rows.last() << " ms), signed out " << appOut.last() << " ms\n";
        out.flush();
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"));
    out << "\nPlatform " << platform << ", " << pairs << " pairs; median (min–max)\n\n";
    out << "| Measure | bare window | app | ratio |\n|---|---|---|---|\n";
    out << "| Launch → first frame, signed in | " << spread(bare) << " ms | " << spread(app) << " ms | "
        << spread(ratio, 2) << " |\n";
    out << "| Launch → first frame, signed out | " << spread(bare) << " ms | " << spread(appOut) << " ms | "
        << spread(ratioOut, 2) << " |\n";
    out << "| Launch → inbox rows from the saved copy, service out of reach | " << spread(bare)
        << " ms (first frame) | " << spread(rows) << " ms (" << spread(rowsAfter)
        << " ms after its first frame) | " << spread(rowsRatio, 2) << " |\n";
    return 0;
}
