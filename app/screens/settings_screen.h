#pragma once

#include "store/mail_store.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class Navigator;
class Session;

// State of the account page: the address chosen once, name, signature and
// auto-reply (taken from the store when the page is first shown, never
// overwritten afterwards), labels, blocked senders, the owner's outside-mail
// row and sign-out. The view asks its questions when told to
// (addressAsked, addressConfirmAsked, discardAsked) and answers back.
class SettingsScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(QString address READ address NOTIFY storeUpdated)
    Q_PROPERTY(bool addressSet READ addressSet NOTIFY storeUpdated)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY storeUpdated)
    Q_PROPERTY(QString outsideText READ outsideText NOTIFY storeUpdated)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY storeUpdated)
    Q_PROPERTY(QStringList blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
    Q_PROPERTY(QString signature READ signature WRITE setSignature NOTIFY formChanged)
    Q_PROPERTY(QString autoReply READ autoReply WRITE setAutoReply NOTIFY formChanged)
    Q_PROPERTY(bool autoOn READ autoOn WRITE setAutoOn NOTIFY formChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY formChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    explicit SettingsScreenState(QObject *parent = nullptr);
    ~SettingsScreenState() override;

    void classBegin() override {}
    // The page is shown: the form takes its first values and the blocked list loads.
    void componentComplete() override;

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] Session *session() const;
    void setSession(Session *session);
    [[nodiscard]] Navigator *navigator() const;
    void setNavigator(Navigator *navigator);

    [[nodiscard]] QString address() const;
    [[nodiscard]] bool addressSet() const;
    [[nodiscard]] bool isAdmin() const;
    // English; the view translates it.
    [[nodiscard]] QString outsideText() const;
    // Maps {id, name, color (QColor)}, in the store's order.
    [[nodiscard]] QVariantList labels() const;
    [[nodiscard]] QStringList blocked() const { return _blocked; }

    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &text);
    [[nodiscard]] QString signature() const { return _sig; }
    void setSignature(const QString &text);
    [[nodiscard]] QString autoReply() const { return _auto; }
    void setAutoReply(const QString &text);
    [[nodiscard]] bool autoOn() const { return _autoOn; }
    void setAutoOn(bool on);
    // Name, signature or auto-reply differ from what was last taken or saved.
    [[nodiscard]] bool dirty() const;
    [[nodiscard]] bool saving() const { return _saving; }

    // The body Save sends: name trimmed, signature and auto-reply as typed.
    [[nodiscard]] QJsonObject saveBody() const;

    Q_INVOKABLE void save();
    Q_INVOKABLE void chooseAddress();
    // The prompt's answer: the text as typed, or null when it was cancelled.
    Q_INVOKABLE void answerAddress(const QVariant &text);
    Q_INVOKABLE void confirmAddress(bool keep);
    Q_INVOKABLE void createLabel(const QString &name);
    Q_INVOKABLE void deleteLabel(qint64 id);
    Q_INVOKABLE void unblock(const QString &address);
    Q_INVOKABLE void openGateway();
    Q_INVOKABLE void signOut();
    // Back or Escape: closes the page, first asking about unsaved edits.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void answerDiscard(bool discard);

    QCoro::Task<> _loadBlocked();
    QCoro::Task<> _unblock(QString address);
    QCoro::Task<> _newLabel(QString name);
    QCoro::Task<> _deleteLabel(qint64 id);
    QCoro::Task<> _save();
    QCoro::Task<> _saveAddress(QString local);
    QCoro::Task<> _signOut();

signals:
    void storeChanged();
    void sessionChanged();
    void navigatorChanged();
    void storeUpdated();
    void blockedChanged();
    void formChanged();
    void savingChanged();
    // The view asks with its one-line prompt and answers with answerAddress().
    void addressAsked(const QString &title, const QString &label, const QString &initial);
    // The view asks "Keep this one?" under `title` and answers with confirmAddress().
    void addressConfirmAsked(const QString &title);
    // The view asks "Discard changes?" and answers with answerDiscard().
    void discardAsked();

private:
    void _takeFirstValues();
    void _setBlocked(const QJsonObject &answer);
    void _setSaving(bool saving);
    void _snack(const QString &text);
    void _close();
    [[nodiscard]] QJsonObject me() const;

    QPointer<MailStore> _store;
    QPointer<Session> _session;
    QPointer<Navigator> _navigator;
    QString _name;
    QString _sig;
    QString _auto;
    bool _autoOn = false;
    // What the form held when last taken from the store or saved.
    QJsonObject _kept;
    bool _taken = false;
    bool _started = false;
    QStringList _blocked;
    bool _saving = false;
    QString _pendingAddress;
};
