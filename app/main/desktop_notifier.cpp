/*
 * Shows new-mail notices through the freedesktop notification service on the session bus and
 * reacts to its signals. newMail merges arrivals into `_unseen` and calls `_show`, which first
 * asks the service's capabilities once to learn whether bodies are read as markup, then sends
 * Notify with `_shownId` so a notice already up is replaced rather than joined by another. One
 * call is outstanding at a time: `_inFlight` gates it, while `_changedMeanwhile` and
 * `_closeWhenShown` record what to do when its answer arrives. ActionInvoked and
 * NotificationClosed are matched against `_shownId`, and the window becoming active withdraws the
 * notice.
 */
#include "desktop_notifier.h"

#include "i18n/i18n.h"
#include "utils/wire.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJsonObject>
#include <QWindow>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The specification's key for activating the notice itself, so a click on its body counts as Open.
const QString openAction = QStringLiteral("default");
// Lines of the body when several messages are announced at once.
constexpr qsizetype shownLines = 3;

// Set from outside; the destructor clears it so shared() does not go on pointing at a deleted
// notifier.
DesktopNotifier *sharedNotifier = nullptr;

QString from(const QJsonObject &arrival)
{
    // A missing or non-string field yields an empty string rather than failing.
    return arrival.value(QStringLiteral("from")).toVariant().toString();
}

QString subject(const QJsonObject &arrival)
{
    return arrival.value(QStringLiteral("subject")).toVariant().toString();
}
} // namespace

DesktopNotifier::DesktopNotifier(QWindow *window) : QObject(window), _window(window)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(_actionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(_closed(uint, uint)));
    connect(window, &QWindow::activeChanged, this, [this] {
        if (_window && _window->isActive())
            withdraw();
    });
}

DesktopNotifier::~DesktopNotifier()
{
    if (sharedNotifier == this)
        sharedNotifier = nullptr;
}

DesktopNotifier *DesktopNotifier::shared()
{
    return sharedNotifier;
}

void DesktopNotifier::setShared(DesktopNotifier *notifier)
{
    sharedNotifier = notifier;
}

void DesktopNotifier::newMail(const QJsonArray &arrivals, std::function<void(qint64)> open)
{
    // Nothing is announced for an empty list, a destroyed window or a window already in front.
    if (arrivals.isEmpty() || !_window || _window->isActive())
        return;
    // New arrivals go ahead of older unseen ones, keeping the list newest first: with two unseen
    // and one arriving, the new one becomes first and is the conversation a click opens. The
    // latest `open` replaces any earlier one.
    QJsonArray unseen = arrivals;
    for (const QJsonValue &older : std::as_const(_unseen))
        unseen.append(older);
    _unseen = unseen;
    _open = std::move(open);
    _closeWhenShown = false;
    _show();
}

void DesktopNotifier::withdraw()
{
    _unseen = {};
    _open = nullptr;
    // The answer pending may carry a new id, so closing waits for it in `_shown`.
    if (_inFlight) {
        _closeWhenShown = true;
        _changedMeanwhile = false;
        return;
    }
    if (_shownId == 0)
        return;
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"))
        << _shownId);
    _shownId = 0;
}

void DesktopNotifier::_askCapabilities()
{
    _inFlight = true;
    auto *call =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                                        service, path, interface, QStringLiteral("GetCapabilities"))),
                                    this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
        const QDBusPendingReply<QStringList> reply = *answer;
        answer->deleteLater();
        // A failed reply counts as no markup; `_markup` holds a value either way, so `_show` never
        // asks twice.
        _inFlight = false;
        _changedMeanwhile = false;
        // Senders choose subjects and names: they are escaped where the service reads markup.
        _markup = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
        if (!_unseen.isEmpty())
            _show();
    });
}

void DesktopNotifier::_show()
{
    if (_inFlight) {
        _changedMeanwhile = true;
        return;
    }
    if (!_markup) {
        _askCapabilities();
        return;
    }
    _inFlight = true;
    QVariantMap hints{{QStringLiteral("category"), QStringLiteral("email.arrived")},
                      {QStringLiteral("desktop-entry"), QStringLiteral("app.zolmar.postdesk")}};
    QDBusMessage notify = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // A `_shownId` of 0 asks for a new notice, any other updates ours in place; -1 leaves the
    // expiry to the service.
    notify << t(QStringLiteral("Mail")) << _shownId << QStringLiteral("postdesk") << _summary() << _body()
           << QStringList{openAction, t(QStringLiteral("Open"))} << hints << -1;
    auto *call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::_shown);
}

void DesktopNotifier::_shown(QDBusPendingCallWatcher *call)
{
    const QDBusPendingReply<uint> reply = *call;
    call->deleteLater();
    _inFlight = false;
    if (reply.isValid())
        _shownId = reply.value();
    // A withdraw made during the call wins over a change made during it.
    if (std::exchange(_closeWhenShown, false)) {
        withdraw();
    } else if (std::exchange(_changedMeanwhile, false)) {
        _show();
    }
}

QString DesktopNotifier::_summary() const
{
    if (_unseen.size() == 1)
        return t(QStringLiteral("New mail from")) + QLatin1Char(' ') + from(_unseen.first().toObject());
    return t(QStringLiteral("New mail")) + QStringLiteral(" (") + QString::number(_unseen.size()) +
           QLatin1Char(')');
}

QString DesktopNotifier::_body() const
{
    QStringList lines;
    // With five unseen, the summary reads "(5)" and three "from: subject" lines follow; a single
    // arrival shows only its subject.
    for (qsizetype i = 0; i < qMin(_unseen.size(), shownLines); ++i) {
        const QJsonObject arrival = _unseen.at(i).toObject();
        lines.append(_unseen.size() == 1 ? subject(arrival)
                                         : from(arrival) + QStringLiteral(": ") + subject(arrival));
    }
    const QString body = lines.join(QLatin1Char('\n'));
    return _markup.value_or(false) ? body.toHtmlEscaped() : body;
}

void DesktopNotifier::_actionInvoked(uint id, const QString &action)
{
    // Signals for other programs' notices or for one already replaced or closed are ignored.
    if (id == 0 || id != _shownId || action != openAction)
        return;
    const qint64 threadId = integerPart(_unseen.first().toObject().value(QStringLiteral("thread_id")));
    // The callback is taken out before the state is cleared, so it runs against a cleared
    // notifier.
    const auto open = std::move(_open);
    _shownId = 0;
    _unseen = {};
    _open = nullptr;
    if (_window) {
        _window->show();
        _window->raise();
        _window->requestActivate();
    }
    if (open)
        open(threadId);
}

void DesktopNotifier::_closed(uint id, uint)
{
    if (id != 0 && id == _shownId) {
        _shownId = 0;
        _unseen = {};
    }
}
