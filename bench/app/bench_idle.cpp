// An idle app next to an idle bare Qt Quick window: frames swapped and the
// process's CPU time over a span (60 s unless given) once the window has
// settled, on the inbox, a thread page, the sign-in page and the inbox with a
// notice shown, against the local service (the 20-second poll runs), with the
// resident and private memory at the end of the span.
//   scripts/with-keyring.sh build/default/bin/bench_idle [seconds]
#include "local_service.h"
#include "probe_runs.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString seconds = QCoreApplication::arguments().value(1, QStringLiteral("60"));
    QTextStream out(stdout);

    LocalService service;
    if (!service.start()) {
        out << "the local service did not start\n";
        return 1;
    }
    BenchHome signedIn(service.baseUrl());
    BenchHome signedOut(service.baseUrl());
    if (!signedIn.signIn(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))) {
        out << "could not sign in\n";
        return 1;
    }

    struct Run
    {
        QString name;
        QStringList arguments;
        const BenchHome *home;
    };
    const QList<Run> runs{
        {QStringLiteral("bare window"), {QStringLiteral("bare")}, &signedOut},
        {QStringLiteral("inbox"),
         {QStringLiteral("app"), QStringLiteral("--page"), QStringLiteral("inbox")},
         &signedIn},
        {QStringLiteral("thread page"),
         {QStringLiteral("app"), QStringLiteral("--page"), QStringLiteral("thread")},
         &signedIn},
        {QStringLiteral("sign-in page"),
         {QStringLiteral("app"), QStringLiteral("--page"), QStringLiteral("signin")},
         &signedOut},
        {QStringLiteral("inbox with a notice"),
         {QStringLiteral("app"), QStringLiteral("--page"), QStringLiteral("notice")},
         &signedIn},
    };
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"));
    out << "Platform " << platform << ", idle span " << seconds << " s\n\n";
    out << "| View | frames swapped | CPU | share of a core | RSS | USS |\n|---|---|---|---|---|---|\n";
    out.flush();
    for (const Run &run : runs) {
        const QJsonObject result = runProbe(QStringList(run.arguments) << QStringLiteral("--idle") << seconds,
                                            run.home->environment());
        if (result.contains("error")) {
            out << "| " << run.name << " | " << result.value("error").toString() << " | | | | |\n";
            continue;
        }
        const double cpu = result.value("cpuS").toDouble();
        const double wall = result.value("wallS").toDouble();
        out << "| " << run.name << " | " << result.value("frames").toInt()
            << (result.value("settled").toBool() ? "" : " (never settled)") << " | "
            << QString::number(cpu, 'f', 2) << " s | " << QString::number(100 * cpu / wall, 'f', 2) << " % | "
            << QString::number(result.value("rssKiB").toDouble() / 1024, 'f', 1) << " MiB | "
            << QString::number(result.value("ussKiB").toDouble() / 1024, 'f', 1) << " MiB |\n";
        out.flush();
    }
    return 0;
}
