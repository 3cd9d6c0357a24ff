#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class MailStore;
class Session;
Q_MOC_INCLUDE("store/mail_store.h")
Q_MOC_INCLUDE("store/session.h")

// Chooses between the progress indicator, the sign-in screen and the home
// shell from the session, hands the store to each newly signed-in user (and
// empties it at sign-out), and loads the store and starts the poll once per
// newly signed-in user, after the first frame that shows the shell. A 401 from
// the poll ends the session.
class GateState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    // The window whose next frame starts a pending load; without one it starts
    // on the next turn of the event loop.
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString lastUser READ lastUser NOTIFY pageChanged)
public:
    enum class Page { Restoring, SignedOut, Home };
    Q_ENUM(Page)

    explicit GateState(QObject *parent = nullptr);

    [[nodiscard]] Session *session() const { return _session; }
    void setSession(Session *session);
    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] QQuickWindow *window() const { return _window; }
    void setWindow(QQuickWindow *window);

    [[nodiscard]] Page page() const { return _page; }

    // Made by QML, the gate decides once all its properties (the window among
    // them) are set.
    void classBegin() override { _building = true; }
    void componentComplete() override
    {
        _building = false;
        _build();
    }
    // Null until a user has been loaded, and again after sign-out.
    [[nodiscard]] QString lastUser() const { return _lastUser; }

signals:
    void sessionChanged();
    void storeChanged();
    void windowChanged();
    void pageChanged();
    // The store load of a new user finished (and the poll started unless it
    // ended in sign-out).
    void loadFinished();

private:
    void _build();
    void _expire();
    void _scheduleLoad();
    QCoro::Task<> _loadUser(QString user);

    QPointer<Session> _session;
    QPointer<MailStore> _store;
    QPointer<QQuickWindow> _window;
    Page _page = Page::Restoring;
    bool _building = false;
    QString _lastUser;
};
