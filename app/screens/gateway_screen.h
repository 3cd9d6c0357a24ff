#pragma once

#include "store/mail_store.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Navigator;

// State of the owner's outside-mail page: the gateway as the service last
// answered it, the form (switches, relay, daily limit, test address), and Save,
// New secret address and Send test, which share one busy flag. A stored relay
// password never comes back: the password field starts empty and a blank
// field keeps what is stored.
class GatewayScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool hasData READ hasData NOTIFY dataChanged)
    Q_PROPERTY(QString error READ error NOTIFY dataChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool passwordSet READ passwordSet NOTIFY dataChanged)
    Q_PROPERTY(QString inboundUrl READ inboundUrl NOTIFY dataChanged)
    // One text per DNS record: type, two spaces, name, a line break, value.
    Q_PROPERTY(QStringList dnsRecords READ dnsRecords NOTIFY dataChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY formChanged)
    Q_PROPERTY(bool customers READ customers WRITE setCustomers NOTIFY formChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY formChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY formChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY formChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY formChanged)
    Q_PROPERTY(QString daily READ daily WRITE setDaily NOTIFY formChanged)
    Q_PROPERTY(QString testTo READ testTo WRITE setTestTo NOTIFY formChanged)
public:
    explicit GatewayScreenState(QObject *parent = nullptr);
    ~GatewayScreenState() override;

    void classBegin() override {}
    // The page loads once, on creation.
    void componentComplete() override;

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] Navigator *navigator() const;
    void setNavigator(Navigator *navigator);

    [[nodiscard]] bool hasData() const { return _data.has_value(); }
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool passwordSet() const;
    [[nodiscard]] QString inboundUrl() const;
    [[nodiscard]] QStringList dnsRecords() const;

    [[nodiscard]] bool enabled() const { return _enabled; }
    void setEnabled(bool on);
    [[nodiscard]] bool customers() const { return _customers; }
    void setCustomers(bool on);
    [[nodiscard]] QString host() const { return _host; }
    void setHost(const QString &text);
    [[nodiscard]] QString port() const { return _port; }
    void setPort(const QString &text);
    [[nodiscard]] QString user() const { return _user; }
    void setUser(const QString &text);
    [[nodiscard]] QString password() const { return _password; }
    void setPassword(const QString &text);
    [[nodiscard]] QString daily() const { return _daily; }
    void setDaily(const QString &text);
    [[nodiscard]] QString testTo() const { return _testTo; }
    void setTestTo(const QString &text);

    // The body Save sends for the form as it stands.
    [[nodiscard]] QJsonObject saveBody(bool newToken) const;

    Q_INVOKABLE void save(bool newToken = false);
    Q_INVOKABLE void copy();
    Q_INVOKABLE void test();

    QCoro::Task<> _load();
    void _take(const QJsonObject &answer);
    QCoro::Task<> _save(bool newToken);
    QCoro::Task<> _test(QString to);

signals:
    void storeChanged();
    void navigatorChanged();
    void dataChanged();
    void busyChanged();
    void formChanged();

private:
    [[nodiscard]] QJsonObject gatewayObject() const;
    void _setBusy(bool busy);
    void _notice(const QString &text);

    QPointer<MailStore> _store;
    QPointer<Navigator> _navigator;
    bool _started = false;
    std::optional<QJsonObject> _data;
    QString _error;
    bool _busy = false;
    bool _enabled = false;
    bool _customers = false;
    QString _host;
    QString _port;
    QString _user;
    QString _password;
    QString _daily;
    QString _testTo;
};
