#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class MailStore;
Q_MOC_INCLUDE("store/mail_store.h")

// The mail terms page: one "I agree" that records the acceptance with the
// service. The page closes with true after a successful acceptance.
class TermsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Untranslated; the view shows it through t().
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit TermsScreenState(QObject *parent = nullptr);

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] QString error() const { return _error; }

    Q_INVOKABLE void accept();
    QCoro::Task<> _accept();

signals:
    void storeChanged();
    void busyChanged();
    void errorChanged();
    // Close the page with this value.
    void done(bool accepted);

private:
    void _setBusy(bool busy);

    QPointer<MailStore> _store;
    bool _busy = false;
    QString _error;
};
