/*
 * Tests the program's host window and start-up: a window that opens only with its library, stays
 * transparent until its first frame and ends the program when closed; the window place saved in
 * shared prefs and restored only where a screen shows it; the first place fitted to the free
 * screen area; and the single-instance socket that hands a second start's arguments to the running
 * one. Tests that start the built program give it its own XDG_RUNTIME_DIR so no other running
 * instance takes the start. Converting arguments to UTF-8 is checked last.
 */
#include "command_line.h"
#include "host_window.h"
#include "main/window_place.h"
#include "platform/prefs.h"
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Reads the saved place from the shared prefs; a missing or unreadable value gives an empty object
// and so a rect of zeros.
QRect savedPlace()
{
    const QJsonObject o =
        QJsonDocument::fromJson(
            Prefs::shared()->get(QStringLiteral("window.place")).value_or(QString()).toUtf8())
            .object();
    return {o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
            o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt()};
}
} // namespace

class TestHost : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Preferences of the app under test go to a throw-away folder.
        QStandardPaths::setTestModeEnabled(true);
    }

    void missingLibraryOpensNoWindow()
    {
        // A program folder with no library: opening fails and no window is revealed or visible.
        HostWindow host(EngineProject::fromProgramFolder(QStringLiteral("/nonexistent")));
        QVERIFY(!host.openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}));
        QVERIFY(!host.revealed());
        QVERIFY(!host.window() || !host.window()->isVisible());
    }

    void programWithoutLibraryExitsWithOne()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("postdesk"));
        // The copied program has no library beside it, so it must end normally with exit code 1
        // rather than crash.
        QVERIFY(QFile::copy(QStringLiteral(POSTDESK_PROGRAM), program));
        QTemporaryDir runtime;
        QProcess process;
        // Its own runtime folder: a postdesk the user runs meanwhile must not take this start.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(environment);
        process.start(program, {});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
    }

    void windowIsRevealedByItsFirstFrame()
    {
        // The library is given directly; the window opens transparent and unrevealed, and only the
        // first frame's revealedChanged makes it opaque, at the requested size.
        HostWindow host({QString(), QStringLiteral(APP_LIBRARY), {}});
        QSignalSpy revealed(&host, &Win32Window::revealedChanged);
        QVERIFY(host.openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}));
        QVERIFY(!host.revealed());
        QCOMPARE(host.window()->opacity(), 0.0);
        QVERIFY(revealed.wait(10000));
        QVERIFY(host.revealed());
        QCOMPARE(host.window()->opacity(), 1.0);
        QCOMPARE(host.window()->size(), QSize(1280, 720));
        QVERIFY(host.view()->rootObject());
        QCOMPARE(Win32Window::activeWindowCount(), 1);
    }

    void closingTheWindowEndsTheProgram()
    {
        HostWindow host({QString(), QStringLiteral(APP_LIBRARY), {}});
        QVERIFY(host.openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}));
        // As in the program: the window decides, not the last-window rule.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        host.setQuitOnClose(true);
        // Closing from a zero-delay timer makes it happen inside exec, once the loop runs.
        QTimer::singleShot(0, host.window(), [&host] { host.window()->close(); });
        // Without the quit the loop would run on; the fallback exit tells the two apart.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The window opens where the user left it; a place no screen shows any
    // more (a monitor unplugged since) gives way to the default one, which
    // places the frame, title bar included.
    void windowPlaceIsRemembered_data()
    {
        QTest::addColumn<QRect>("left");
        QTest::addColumn<QRect>("reopened");
        // Framed rows compare the frame's top-left, title bar included, with the window's size;
        // the on-screen row compares the plain geometry.
        QTest::addColumn<bool>("framed");
        QTest::newRow("on screen") << QRect(60, 40, 700, 500) << QRect(60, 40, 700, 500) << false;
        QTest::newRow("off every screen") << QRect(5000, 4000, 700, 500) << QRect(10, 10, 1280, 720) << true;
        QTest::newRow("title bar above the screen")
            << QRect(60, -300, 700, 500) << QRect(10, 10, 1280, 720) << true;
    }

    void windowPlaceIsRemembered()
    {
        QFETCH(QRect, left);
        QFETCH(QRect, reopened);
        QFETCH(bool, framed);
        {
            HostWindow host({QString(), QStringLiteral(APP_LIBRARY), {}});
            QVERIFY(host.openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}));
            QSignalSpy revealed(&host, &Win32Window::revealedChanged);
            QVERIFY(revealed.wait(10000));
            host.window()->setGeometry(left);
            // The platform may nudge a window that reaches off the screen.
            QTRY_COMPARE(savedPlace(), host.window()->geometry());
        }
        HostWindow host({QString(), QStringLiteral(APP_LIBRARY), {}});
        QVERIFY(host.openWindow(QStringLiteral("ZOLMAR Mail"), {10, 10}, {1280, 720}));
        const QWindow *window = host.window();
        QCOMPARE(framed ? QRect(window->frameGeometry().topLeft(), window->size()) : window->geometry(),
                 reopened);
    }

    // The first place is 1280 × 720 at (10, 10) where the screen holds it, title bar
    // and margin included; a smaller screen gets a smaller window.
    void firstPlaceFitsTheScreen_data()
    {
        // When the area is no larger than the default the window shrinks to fit; the tiny row
        // expects 360 × 320, more than its 300 × 200 area, and an empty rect gives the default
        // size.
        QTest::addColumn<QRect>("free");
        QTest::addColumn<QSize>("size");
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << QSize(1280, 720);
        QTest::newRow("1280 x 720") << QRect(0, 0, 1280, 720) << QSize(1260, 668);
        QTest::newRow("laptop with a top panel") << QRect(0, 32, 1366, 736) << QSize(1280, 716);
        QTest::newRow("tiny") << QRect(0, 0, 300, 200) << QSize(360, 320);
        QTest::newRow("no screen") << QRect() << QSize(1280, 720);
    }

    void firstPlaceFitsTheScreen()
    {
        QFETCH(QRect, free);
        QFETCH(QSize, size);
        // The top-left stays at (10, 10) in every row, even with a top panel starting at y 32.
        QCOMPARE(WindowPlace::firstPlace(free), QRect(QPoint(10, 10), size));
    }

    void aSecondStartHandsItsArgumentsOver()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The running instance: this test, listening where the program looks.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        SingleInstance running;
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::argumentsReceived);

        // The percent-encoded link must arrive unchanged as the single argument, and the second
        // start then exits with 0.
        const QString link = QStringLiteral("mailto:ravi@zolmar.test?subject=%E0%A4%A8%E0%A4%AE");
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(POSTDESK_PROGRAM), {link});
        QVERIFY(received.wait(20000));
        QCOMPARE(received.first().first().toStringList(), QStringList{link});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    void aLeftOverSocketIsTakenOver()
    {
        QTemporaryDir runtime;
        const QString path = QDir(runtime.path()).filePath(QStringLiteral("postdesk-test"));
        {
            // A plain file where the socket belongs, with no listener behind it.
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        // Nobody answers there, so this start runs and takes the socket for itself.
        SingleInstance first(path);
        // handOver fails since nobody answers, so listen must take the path over, as the later
        // connection shows.
        QVERIFY(!first.handOver({QStringLiteral("x")}, 500));
        QVERIFY(first.listen());
        QLocalSocket later;
        later.connectToServer(path);
        QVERIFY(later.waitForConnected(2000));
    }

    void argumentsAreUtf8AndUnpairedSurrogatesEmpty()
    {
        // U+1D11E is a surrogate pair in QString and becomes four UTF-8 bytes; a lone high
        // surrogate followed by x becomes an empty byte array, and the first element is dropped.
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        const QString broken = QString(QChar(0xD834)) + QStringLiteral("x");
        const QList<QByteArray> args =
            commandLineArguments({QStringLiteral("postdesk"), clef, broken, QStringLiteral("plain")});
        QCOMPARE(args, (QList<QByteArray>{clef.toUtf8(), QByteArray(), "plain"}));
    }
};

QTEST_MAIN(TestHost)
#include "tst_host.moc"
