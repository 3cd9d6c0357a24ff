// One measured run of a window, started as a separate process by the app
// benchmarks: either the real app, loaded from "data/libapp.so" through the
// host's HostWindow exactly as postdesk starts it, or a bare Qt Quick window of
// the same size (one Rectangle, one Text). Prints one JSON line:
//   firstFrameMs  launch → first frame swapped
//   rowsMs        launch → first frame swapped that holds mailbox rows (--rows)
//   frames, cpuS, wallS  frames swapped and process CPU while idle (--idle)
//   rssKiB, ussKiB       memory after the idle span (--idle)
//   scrolledRssKiB, scrolledUssKiB  after scrolling through --scroll threads
// "Launch" is the driver's CLOCK_MONOTONIC reading just before it started this
// process (--launched), so both kinds of window pay the same process start.
//
//   bench_window_probe bare|app --launched <ns> [--rows] [--page inbox|thread|signin|notice]
//                      [--idle <seconds>] [--scroll <threads>]
#include "host_window.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <atomic>
#include <functional>

#include <sys/resource.h>
#include <time.h>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident and unique (private) set sizes in KiB, from smaps_rollup.
std::pair<qint64, qint64> memoryKiB()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    qint64 rss = 0, uss = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Rss:")
            rss = parts[1].toLongLong();
        else if (parts[0] == "Private_Clean:" || parts[0] == "Private_Dirty:")
            uss += parts[1].toLongLong();
    }
    return {rss, uss};
}

void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &match, QList<QQuickItem *> &found)
{
    if (match(item))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, match, found);
}

QQuickItem *visibleItem(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    collect(
        window->contentItem(),
        [&](QQuickItem *item) { return item->isVisible() && item->objectName() == name; }, found);
    return found.value(0);
}

QQuickItem *firstRow(QQuickWindow *window, bool skipDrafts = false)
{
    QList<QQuickItem *> found;
    collect(
        window->contentItem(),
        [skipDrafts](QQuickItem *item) {
            return item->isVisible() && item->objectName().startsWith(QLatin1String("threadRow_")) &&
                   !(skipDrafts && item->property("draft").toBool());
        },
        found);
    return found.value(0);
}

QObject *findObject(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> items;
    collect(
        window->contentItem(), [](QQuickItem *) { return true; }, items);
    for (QQuickItem *item : items) {
        if (QObject *found = item->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return found;
    }
    return nullptr;
}

bool waitUntil(const std::function<bool()> &condition, int millis)
{
    const qint64 end = monotonicNs() + qint64(millis) * 1000000;
    while (!condition()) {
        if (monotonicNs() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void idleFor(int millis)
{
    QEventLoop loop;
    QTimer::singleShot(millis, &loop, &QEventLoop::quit);
    loop.exec();
}

// Frames swapped, counted on whatever thread swaps them.
struct FrameWatch
{
    std::atomic<int> frames{0};
    std::atomic<qint64> firstFrameNs{-1};
    std::atomic<qint64> rowsNs{-1};
    std::atomic<bool> rowsInFrame{false};
    std::atomic<bool> watchRows{false};

    void attach(QQuickWindow *window)
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [this, window] {
                // The UI thread waits while the frame is synchronised, so its items can be read.
                if (watchRows && rowsNs < 0)
                    rowsInFrame = firstRow(window) != nullptr;
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                const qint64 now = monotonicNs();
                ++frames;
                qint64 none = -1;
                firstFrameNs.compare_exchange_strong(none, now);
                if (rowsInFrame) {
                    none = -1;
                    rowsNs.compare_exchange_strong(none, now);
                }
            },
            Qt::DirectConnection);
    }

    // Waits until a whole `quietMillis` passes without a frame (at most `millis`).
    bool settle(int quietMillis, int millis)
    {
        const qint64 end = monotonicNs() + qint64(millis) * 1000000;
        for (;;) {
            const int before = frames;
            idleFor(quietMillis);
            if (frames == before)
                return true;
            if (monotonicNs() > end)
                return false;
        }
    }
};

QJsonObject fail(const QString &why)
{
    return {{"error", why}};
}

QJsonObject showPage(QQuickWindow *window, const QString &page)
{
    if (page == QLatin1String("signin")) {
        if (!waitUntil([&] { return visibleItem(window, QStringLiteral("loginScreen")); }, 30000))
            return fail(QStringLiteral("the sign-in page did not show"));
        return {};
    }
    if (!waitUntil([&] { return firstRow(window); }, 30000))
        return fail(QStringLiteral("the inbox rows did not show"));
    // The saved sign-in is restored and the store loaded once the poll runs;
    // only then is the inbox the settled signed-in page.
    QObject *mailbox = findObject(window, QStringLiteral("mailboxState"));
    if (!mailbox)
        return fail(QStringLiteral("no mailbox state"));
    if (page == QLatin1String("thread")) {
        // A draft would open the compose page.
        QQuickItem *row = firstRow(window, true);
        if (!row)
            return fail(QStringLiteral("no conversation to open"));
        const qint64 id = row->objectName().section(QLatin1Char('_'), 1).toLongLong();
        if (!QMetaObject::invokeMethod(mailbox, "open", Q_ARG(qint64, id)))
            return fail(QStringLiteral("could not open thread %1").arg(id));
        if (!waitUntil([&] { return visibleItem(window, QStringLiteral("threadScreen")); }, 30000))
            return fail(QStringLiteral("the thread page did not show"));
    } else if (page == QLatin1String("notice")) {
        auto *view = qobject_cast<QQuickView *>(window);
        const int type = qmlTypeId("Zolmar.Mail", 1, 0, "App");
        QObject *app = view ? view->engine()->singletonInstance<QObject *>(type) : nullptr;
        QObject *navigator = app ? app->property("navigator").value<QObject *>() : nullptr;
        if (!navigator)
            return fail(QStringLiteral("no navigator"));
        QMetaObject::invokeMethod(navigator, "notify",
                                  Q_ARG(QString, QStringLiteral("New mail from Ravi: Trip")),
                                  Q_ARG(QString, QStringLiteral("Open")), Q_ARG(QJSValue, QJSValue()));
        if (!waitUntil([&] { return visibleItem(window, QStringLiteral("notice")); }, 30000))
            return fail(QStringLiteral("the notice did not show"));
    }
    return {};
}

// Scrolls the mailbox a screenful a frame until `threads` rows have passed.
QJsonObject scrollThrough(QQuickWindow *window, int threads)
{
    QQuickItem *list = visibleItem(window, QStringLiteral("threadList"));
    if (!list)
        return fail(QStringLiteral("no thread list"));
    const auto step = [list] {
        const qreal end =
            list->property("contentHeight").toReal() + list->property("originY").toReal() - list->height();
        list->setProperty("contentY",
                          std::min(end, list->property("contentY").toReal() + list->height() * 0.8));
    };
    const auto swapped =
        QObject::connect(window, &QQuickWindow::frameSwapped, list, step, Qt::QueuedConnection);
    step();
    const bool done = waitUntil(
        [&] {
            window->update();
            return list->property("count").toInt() >= threads && list->property("atYEnd").toBool();
        },
        180000);
    QObject::disconnect(swapped);
    if (!done)
        return fail(QStringLiteral("scrolling stopped at %1 rows").arg(list->property("count").toInt()));
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("kind"), QStringLiteral("bare or app"));
    const QCommandLineOption launched(QStringLiteral("launched"), QStringLiteral("launch time"),
                                      QStringLiteral("ns"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("wait for mailbox rows"));
    const QCommandLineOption page(QStringLiteral("page"), QStringLiteral("page to idle on"),
                                  QStringLiteral("page"));
    const QCommandLineOption idle(QStringLiteral("idle"), QStringLiteral("idle span"),
                                  QStringLiteral("seconds"));
    const QCommandLineOption scroll(QStringLiteral("scroll"), QStringLiteral("threads to scroll"),
                                    QStringLiteral("n"));
    parser.addOptions({launched, rows, page, idle, scroll});
    parser.process(application);
    const bool bare = parser.positionalArguments().value(0) == QLatin1String("bare");
    const qint64 launchNs = parser.value(launched).toLongLong();

    FrameWatch watch;
    watch.watchRows = !bare && (parser.isSet(rows) ||
                                (parser.isSet(page) && parser.value(page) != QLatin1String("signin")));
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<QQuickView> bareView;
    QQuickWindow *window = nullptr;
    if (bare) {
        bareView = std::make_unique<QQuickView>();
        watch.attach(bareView.get());
        bareView->setResizeMode(QQuickView::SizeRootObjectToView);
        bareView->setGeometry(10, 10, 1280, 720);
        bareView->setSource(QUrl(QStringLiteral("qrc:/bench/BareWindow.qml")));
        bareView->show();
        window = bareView.get();
    } else {
        host = std::make_unique<HostWindow>(
            EngineProject::fromProgramFolder(QCoreApplication::applicationDirPath()));
        // The window exists once opened; the first frame needs the event loop, which has not run yet.
        if (!host->openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}))
            return 1;
        window = host->view();
        watch.attach(window);
    }

    QJsonObject result;
    const auto since = [launchNs](qint64 ns) { return ns < 0 ? -1.0 : double(ns - launchNs) / 1e6; };
    if (!waitUntil([&] { return watch.firstFrameNs >= 0; }, 30000))
        result = fail(QStringLiteral("no first frame"));
    if (result.isEmpty() && watch.watchRows && !waitUntil([&] { return watch.rowsNs >= 0; }, 30000))
        result = fail(QStringLiteral("no rows drawn"));
    if (result.isEmpty() && parser.isSet(page))
        result = showPage(window, parser.value(page));
    if (result.isEmpty() && parser.isSet(idle)) {
        // Page transitions, the first poll and the scroll bar's fade end first;
        // a window that never stops drawing is measured all the same.
        result.insert("settled", watch.settle(1000, 20000));
        const int before = watch.frames;
        const double cpuBefore = cpuSeconds();
        const qint64 wallBefore = monotonicNs();
        idleFor(parser.value(idle).toInt() * 1000);
        result.insert("frames", watch.frames - before);
        result.insert("cpuS", cpuSeconds() - cpuBefore);
        result.insert("wallS", double(monotonicNs() - wallBefore) / 1e9);
        const auto [rss, uss] = memoryKiB();
        result.insert("rssKiB", rss);
        result.insert("ussKiB", uss);
    }
    if (!result.contains("error") && parser.isSet(scroll)) {
        const QJsonObject scrolled = scrollThrough(window, parser.value(scroll).toInt());
        if (scrolled.contains("error")) {
            result = scrolled;
        } else {
            watch.settle(1000, 20000);
            const auto [rss, uss] = memoryKiB();
            result.insert("scrolledRssKiB", rss);
            result.insert("scrolledUssKiB", uss);
        }
    }
    result.insert("firstFrameMs", since(watch.firstFrameNs));
    result.insert("rowsMs", since(watch.rowsNs));
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n');
    out.flush();
    return 0;
}
