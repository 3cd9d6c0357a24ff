#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QWindow;

// Tells the user about new mail through the desktop's notification service
// (org.freedesktop.Notifications on the session bus) while the window is not in
// front. Mail that arrives while a notification of ours is still up is added
// to that one instead of stacking new ones; clicking it brings the window
// forward and opens the newest conversation.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QWindow *window);
    ~DesktopNotifier() override;

    static DesktopNotifier *shared();
    static void setShared(DesktopNotifier *notifier);

    // Announces `arrivals` (newest first) unless the window is active; `open`
    // gets the newest conversation's id when the notification is clicked.
    void newMail(const QJsonArray &arrivals, std::function<void(qint64)> open);
    // Takes our notification down (the user it was for has gone, or is back).
    void withdraw();

private slots:
    void _actionInvoked(uint id, const QString &action);
    void _closed(uint id, uint reason);

private:
    void _show();
    void _askCapabilities();
    void _shown(QDBusPendingCallWatcher *call);
    [[nodiscard]] QString _summary() const;
    [[nodiscard]] QString _body() const;

    QPointer<QWindow> _window;
    uint _shownId = 0;
    // Calls to the service are answered later: one at a time, and what changed
    // meanwhile is sent (or taken down) when the answer is in.
    bool _inFlight = false;
    bool _changedMeanwhile = false;
    bool _closeWhenShown = false;
    std::optional<bool> _markup;
    QJsonArray _unseen;
    std::function<void(qint64)> _open;
};
