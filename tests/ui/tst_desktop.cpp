// New-mail notifications on the desktop, against a notification service of our
// own on a private session bus: nothing while the window is in front, one
// notification for mail arriving while it is not (later mail joins it), a
// click brings the window forward and opens the newest conversation.
#include "i18n/i18n.h"
#include "main/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {

// One Notify call as the recorder received it; the app name, icon and timeout arguments are not
// kept.
struct Notification
{
    // Zero asks for a new notification; any other value names the one to replace.
    uint replacesId;
    QString summary;
    QString body;
    // The actions come in pairs of key and label, such as default followed by Open.
    QStringList actions;
    QVariantMap hints;
};

// Stands in for the desktop's notification service and keeps what it was asked.
class NotificationRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Filled by Notify and CloseNotification, and emptied by init before each test.
    QList<Notification> shown;
    QList<uint> closed;
    // What GetCapabilities answers; a test that appends body-markup leaves it in place, because
    // init does not reset it.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        shown.append({replacesId, summary, body, actions, hints});
        emit notified();
        // New ids count from 41 because init empties shown: the first Notify in a test returns 41
        // and a second new one 42, while a replacement keeps the id it replaces.
        return replacesId ? replacesId : 40 + uint(shown.size());
    }
    void CloseNotification(uint id)
    {
        closed.append(id);
        emit closedOne();
    }

signals:
    void notified();
    void closedOne();
};

// One arrival in the shape the tests pass to newMail: the sender, the subject and the thread to
// open.
QJsonObject arrival(const QString &from, const QString &subject, qint64 threadId)
{
    return {{QStringLiteral("from"), from},
            {QStringLiteral("subject"), subject},
            {QStringLiteral("thread_id"), threadId}};
}

} // namespace

// Each test makes its own app and other windows and its own notifier; the bus connection and the
// recorder last for the whole run.
class TestDesktop : public QObject
{
    Q_OBJECT

    QDBusConnection _service{QString()};
    NotificationRecorder _recorder;

    // Makes `window` the active one; the app's window is inactive when another is in front.
    static void activate(QWindow &window)
    {
        window.requestActivate();
        QTRY_VERIFY(window.isActive());
    }

private slots:
    void initTestCase()
    {
        initI18n(nullptr);
        // connectToBus opens a second, named connection, so the recorder answers as a bus client
        // of its own.
        _service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("recorder"));
        QVERIFY(_service.isConnected());
        QVERIFY(_service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &_recorder,
                                        QDBusConnection::ExportAllSlots));
        // Registering the name fails if it already has an owner, so the session bus the tests use
        // must not run another notification service.
        QVERIFY(_service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void init()
    {
        _recorder.shown.clear();
        _recorder.closed.clear();
    }

    void newMailWhileAwayIsOneNotificationAndAClickOpensIt()
    {
        QWindow app;
        QWindow other;
        app.show();
        other.show();
        DesktopNotifier notifier(&app);
        QList<qint64> opened;
        const auto open = [&opened](qint64 id) { opened.append(id); };

        // This first arrival comes while app is in front; the spy is made after it, and the count
        // of one checked below proves it sent nothing.
        activate(app);
        notifier.newMail({arrival(QStringLiteral("Ravi"), QStringLiteral("Ignored"), 3)}, open);

        activate(other);
        QSignalSpy notified(&_recorder, &NotificationRecorder::notified);
        notifier.newMail({arrival(QStringLiteral("Ravi"), QStringLiteral("Lunch?"), 5)}, open);
        QVERIFY(notified.wait());
        // Nothing was sent while the window was in front.
        QCOMPARE(_recorder.shown.size(), 1);
        const Notification first = _recorder.shown.first();
        // replacesId 0 asks for a new notification, and the recorder answers it with 41.
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.summary, QStringLiteral("New mail from Ravi"));
        QCOMPARE(first.body, QStringLiteral("Lunch?"));
        QCOMPARE(first.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
        QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("app.zolmar.postdesk"));

        // Later mail joins the notification that is still up.
        notifier.newMail({arrival(QStringLiteral("Neha"), QStringLiteral("Plans"), 8)}, open);
        QVERIFY(notified.wait());
        const Notification joined = _recorder.shown.last();
        // 41 is the id the recorder gave the first notification, so the notifier replaces that one
        // instead of showing a second; the body lists the newest arrival first.
        QCOMPARE(joined.replacesId, 41u);
        QCOMPARE(joined.summary, QStringLiteral("New mail (2)"));
        QCOMPARE(joined.body, QStringLiteral("Neha: Plans\nRavi: Lunch?"));

        QDBusMessage click = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        // ActionInvoked carries the notification id and the action's key; default is the key
        // paired with Open.
        click << 41u << QStringLiteral("default");
        QVERIFY(_service.send(click));
        // The click opens thread 8, the newest arrival, not 5.
        QTRY_COMPARE(opened, QList<qint64>{8});
        QTRY_VERIFY(app.isActive());
        // Mail after the click starts a notification of its own.
        activate(other);
        notifier.newMail({arrival(QStringLiteral("Ravi"), QStringLiteral("Again"), 9)}, open);
        QVERIFY(notified.wait());
        // After the click a new arrival starts a new notification again, with replacesId 0.
        QCOMPARE(_recorder.shown.last().replacesId, 0u);
    }

    void comingBackToTheWindowTakesTheNotificationDown()
    {
        QWindow app;
        QWindow other;
        app.show();
        other.show();
        DesktopNotifier notifier(&app);
        activate(other);
        QSignalSpy notified(&_recorder, &NotificationRecorder::notified);
        notifier.newMail({arrival(QStringLiteral("Ravi"), QStringLiteral("Hi"), 5)}, [](qint64) {});
        QVERIFY(notified.wait());
        QSignalSpy closed(&_recorder, &NotificationRecorder::closedOne);
        activate(app);
        QVERIFY(closed.wait());
        // Activating app makes the notifier close the notification by the id 41 it was given.
        QCOMPARE(_recorder.closed, QList<uint>{41});
    }

    void senderTextIsEscapedWhereTheServiceReadsMarkup()
    {
        // With body-markup among the capabilities, <, > and & in the subject are sent as entities,
        // as the compare below shows.
        _recorder.capabilities.append(QStringLiteral("body-markup"));
        QWindow app;
        QWindow other;
        app.show();
        other.show();
        DesktopNotifier notifier(&app);
        activate(other);
        QSignalSpy notified(&_recorder, &NotificationRecorder::notified);
        notifier.newMail({arrival(QStringLiteral("Ravi"), QStringLiteral("<b>5 < 6</b> & more"), 5)},
                         [](qint64) {});
        QVERIFY(notified.wait());
        QCOMPARE(_recorder.shown.last().body, QStringLiteral("&lt;b&gt;5 &lt; 6&lt;/b&gt; &amp; more"));
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
