#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "api/api.h"

class MailStore;
class Navigator;
Q_MOC_INCLUDE("store/mail_store.h")
Q_MOC_INCLUDE("main/mail_app.h")
struct KeloShare;
struct KeloLinkIn;

// The signed-in frame: the layout choice by width, the folders badge, the
// language menu, the terms gate in front of every compose, the new-mail
// notice and the inbound link and share handlers.
class HomeShellState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY widthChanged)
    Q_PROPERTY(qint64 inboxCount READ inboxCount NOTIFY storeUpdated)
    Q_PROPERTY(bool loaded READ loaded NOTIFY storeUpdated)
    Q_PROPERTY(QString langCode READ langCode NOTIFY langChanged)
    Q_PROPERTY(QString langBadge READ langBadge NOTIFY langChanged)
    // {code, name, current} for each language, in menu order.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY langChanged)
public:
    static constexpr qreal wideFrom = 900;

    explicit HomeShellState(QObject *parent = nullptr);
    ~HomeShellState() override;

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] Navigator *navigator() const { return _navigator; }
    void setNavigator(Navigator *navigator);
    [[nodiscard]] qreal width() const { return _width; }
    void setWidth(qreal width);
    [[nodiscard]] bool wide() const { return _width >= wideFrom; }

    [[nodiscard]] qint64 inboxCount() const;
    [[nodiscard]] bool loaded() const;
    [[nodiscard]] QString langCode() const;
    [[nodiscard]] QString langBadge() const;
    [[nodiscard]] QVariantList languages() const;

    Q_INVOKABLE void chooseLang(const QString &code);
    // The "Compose" button.
    Q_INVOKABLE void compose();
    Q_INVOKABLE void openSettings();

    // Opens the compose page after the terms gate.
    QCoro::Task<> _compose(QString to = {}, QString subject = {}, QString body = {},
                           QList<UploadFile> files = {}, QString cc = {}, QString bcc = {});
    QCoro::Task<> _shared(KeloShare share);
    QCoro::Task<> _linkedCompose();
    // A "compose" link (from the start or while the app runs): compose once the store is loaded.
    QCoro::Task<> _linked(KeloLinkIn link);

    // The shell appears: listeners in, the start-up link consulted once per run.
    void classBegin() override {}
    void componentComplete() override;

signals:
    void storeChanged();
    void navigatorChanged();
    void widthChanged();
    void storeUpdated();
    void langChanged();

private:
    void _arrived();
    QCoro::Task<bool> _waitForStore();

    QPointer<MailStore> _store;
    QPointer<Navigator> _navigator;
    qreal _width = 0;
};
