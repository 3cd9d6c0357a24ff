#pragma once

#include "link/kelo_update.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class KeloLink;
class Navigator;
Q_MOC_INCLUDE("main/mail_app.h")

// State of the suite apps page: the details shared with the other suite apps, the updates of this
// app, and the other apps by section. Everything the view shows is already translated (rt); the view
// redraws on `changed`, which also follows the registry applied and the UI language.
class KeloAppsPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The page: notices and the update's dialog need it shown, and its window's activation brings a
    // new look-up for updates.
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    // True until the installed apps and the profile are known.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // keloFieldName(key) + ": " + value for each shared value, in field order.
    Q_PROPERTY(QStringList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // {emoji, title, subtitle, offer (bool)}: this app, then the other apps with an offer.
    Q_PROPERTY(QVariantList updateRows READ updateRows NOTIFY changed)
    Q_PROPERTY(bool allUpToDate READ allUpToDate NOTIFY changed)
    // {id, emoji, title, about, count, apps: [{id, emoji, name, about}]} for each section with apps.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
public:
    explicit KeloAppsPageState(QObject *parent = nullptr);
    ~KeloAppsPageState() override;

    void classBegin() override {}
    // The page opens: it follows the registry and its window's activation, and loads.
    void componentComplete() override;

    [[nodiscard]] QQuickItem *context() const;
    void setContext(QQuickItem *context);
    [[nodiscard]] Navigator *navigator() const;
    void setNavigator(Navigator *navigator);

    [[nodiscard]] bool loading() const { return !_installed.has_value(); }
    [[nodiscard]] QStringList chips() const;
    [[nodiscard]] bool connecting() const { return _connecting; }
    [[nodiscard]] bool canConnect() const { return !_connecting && !chips().isEmpty(); }
    [[nodiscard]] bool checking() const { return _checking; }
    [[nodiscard]] QVariantList updateRows() const;
    [[nodiscard]] bool allUpToDate() const;
    [[nodiscard]] QVariantList sections() const;

    // The Connect button.
    Q_INVOKABLE void _connect();
    // The refresh button of the updates card.
    Q_INVOKABLE void checkAgain() { _checkUpdates(); }
    // The Update button of the update row `row` (as in updateRows).
    Q_INVOKABLE void _update(int row);
    // A tap on the tile of the app `id`.
    Q_INVOKABLE void _tile(const QString &id);

    QCoro::Task<> _load();
    QCoro::Task<> _checkUpdates();

signals:
    void changed();
    void contextChanged();
    void navigatorChanged();

private:
    void _redraw() { emit changed(); }
    void _watch(QWindow *window);
    void _activated();
    void _notice(const QString &text);
    // The offers of the update rows, in row order: this app's (or none), then the other apps'.
    [[nodiscard]] QList<std::optional<KeloUpdate>> _offers() const;

    QPointer<KeloLink> _link;
    QPointer<QQuickItem> _context;
    QPointer<Navigator> _navigator;
    QMetaObject::Connection _activation;
    std::optional<QSet<QString>> _installed;
    QMap<QString, QString> _profile;
    bool _connecting = false;
    std::optional<KeloUpdate> _self;
    QList<KeloUpdate> _others;
    bool _checking = false;
};
