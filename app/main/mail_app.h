#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QTranslator>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "api/api.h"
#include "api/mail_service.h"
#include "platform/credentials.h"
#include "store/mail_store.h"
#include "store/session.h"

// The core's change-notifying objects, known to QML by type.
struct SessionForeign
{
    Q_GADGET
    QML_FOREIGN(Session)
    QML_NAMED_ELEMENT(Session)
    QML_UNCREATABLE("Created by the app")
};

struct MailStoreForeign
{
    Q_GADGET
    QML_FOREIGN(MailStore)
    QML_NAMED_ELEMENT(MailStore)
    QML_UNCREATABLE("Created by the app")
};

// The closing of one pushed page, announced once to the push that opened it.
class PageClosing : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void closed(const QVariant &result);
};

// The app's page navigator and its short notices at the bottom of the window.
//
// The first page (the gate) is not counted: `depth` is the number of pages
// pushed above it. Pages are QML types of this module named by their type name,
// e.g. push("TermsScreen"); the MailApp view performs each request on its
// StackView. A page closes itself with pop(value); whoever pushed it with
// push() receives that value (an invalid QVariant when none was given).
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeAction READ noticeAction NOTIFY noticeChanged)
    Q_PROPERTY(bool noticeShown READ noticeShown NOTIFY noticeChanged)
public:
    explicit Navigator(QObject *parent = nullptr);

    [[nodiscard]] int depth() const { return _depth; }

    // Pushes a page and yields the value it closes with.
    QCoro::Task<QVariant> push(QString page, QVariantMap properties = {});
    // Pushes a page without waiting for it.
    Q_INVOKABLE void open(const QString &page, const QVariantMap &properties = {});
    // Closes the top page with `result`.
    Q_INVOKABLE void pop(const QVariant &result = {});
    // Closes every page above the first.
    Q_INVOKABLE void popToRoot();

    // A notice replaces the one shown. Without an action it goes after four
    // seconds; with one it stays until the action is taken or it is dismissed.
    // A notice with an `owner` also goes when the owner does.
    void showNotice(const QString &text, const QString &actionLabel = {}, std::function<void()> action = {},
                    QObject *owner = nullptr);
    Q_INVOKABLE void notify(const QString &text, const QString &actionLabel = {},
                            const QJSValue &action = {});
    Q_INVOKABLE void actOnNotice();
    Q_INVOKABLE void dismissNotice();

    [[nodiscard]] QString noticeText() const { return _noticeText; }
    [[nodiscard]] QString noticeAction() const { return _noticeAction; }
    [[nodiscard]] bool noticeShown() const { return !_noticeText.isEmpty(); }

signals:
    void depthChanged();
    void noticeChanged();
    // For the view: put `page` on top of the stack / take `count` pages off.
    void pushRequested(const QString &page, const QVariantMap &properties);
    void popRequested(int count);
    // The page at `level` (1 = first above the gate) closed with `result`.
    void closed(int level, const QVariant &result);

private:
    int _depth = 0;
    // The pushes still waiting for their page to close, by level.
    QHash<int, QPointer<PageClosing>> _closing;
    QString _noticeText;
    QString _noticeAction;
    std::function<void()> _onNotice;
    QMetaObject::Connection _ownerGone;
    QTimer _noticeTimer;
};

// Every qsTr() of the views passes through t(), so the QML texts follow the
// catalogue and the chosen language.
class TranslatorSeam : public QTranslator
{
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    [[nodiscard]] bool isEmpty() const override { return false; }
};

// The root's state: the four service objects, created once in this order and
// kept for the run, and the page navigator. QML reaches them as App.session,
// App.store and App.navigator.
class MailAppState : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(Session *session READ session CONSTANT)
    Q_PROPERTY(MailStore *store READ store CONSTANT)
    Q_PROPERTY(Navigator *navigator READ navigator CONSTANT)
    // A configured service address that was refused, as it may be shown, and
    // where it was set; both empty when nothing was refused.
    Q_PROPERTY(QString refusedAddress READ refusedAddress CONSTANT)
    Q_PROPERTY(QString refusedIn READ refusedIn CONSTANT)
    // Becomes true once the window has drawn its first frame, which shows the
    // root's progress page alone; the app frame is made only then.
    Q_PROPERTY(bool firstFrameDrawn READ firstFrameDrawn NOTIFY firstFrameDrawnChanged)
public:
    MailAppState(const QString &baseUrl, const QString &mailDomain, Prefs *prefs,
                 std::unique_ptr<Credentials> credentials, QObject *parent = nullptr);
    ~MailAppState() override;

    // The instance the QML engine hands out; set by the entry before the root loads.
    static MailAppState *instance();
    static void setInstance(MailAppState *state);
    static MailAppState *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] Api *api() const { return _api.get(); }
    [[nodiscard]] Session *session() const { return _session.get(); }
    [[nodiscard]] MailService *svc() const { return _svc.get(); }
    [[nodiscard]] MailStore *store() const { return _store.get(); }
    [[nodiscard]] Navigator *navigator() const { return _navigator.get(); }
    [[nodiscard]] QString refusedAddress() const { return _refusedAddress; }
    [[nodiscard]] QString refusedIn() const { return _refusedIn; }
    // Set by the entry from the settings, before the root is loaded.
    void setRefusedAddress(const QString &address, const QString &where);

    // Restores the saved sign-in in the background and connects the suite link.
    void start();

    [[nodiscard]] bool firstFrameDrawn() const { return _firstFrameDrawn; }
    void setFirstFrameDrawn();

signals:
    void firstFrameDrawnChanged();

private:
    std::unique_ptr<Api> _api;
    std::unique_ptr<Credentials> _credentials;
    std::unique_ptr<Session> _session;
    std::unique_ptr<MailService> _svc;
    std::unique_ptr<MailStore> _store;
    std::unique_ptr<Navigator> _navigator;
    QString _refusedAddress;
    QString _refusedIn;
    bool _firstFrameDrawn = false;
};
