/*
 * Records acceptance of the store's current terms version with the service, and ignores presses
 * while a request runs or when no store is set. On success it hands the returned account to the
 * store and emits done(true). On failure the page stays open and the failure text is placed in
 * error.
 */
#include "screens/terms_screen.h"

#include "api/api.h"
#include "store/mail_store.h"
#include "utils/wire.h"

TermsScreenState::TermsScreenState(QObject *parent) : QObject(parent) {}

void TermsScreenState::setStore(MailStore *store)
{
    if (store == _store)
        return;
    _store = store;
    emit storeChanged();
}

void TermsScreenState::_setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void TermsScreenState::accept()
{
    _accept();
}

QCoro::Task<> TermsScreenState::_accept()
{
    if (!_store || _busy)
        co_return;
    QPointer<TermsScreenState> self(this);
    QPointer<MailStore> store = _store;
    _setBusy(true);
    QString failure;
    bool accepted = false;
    try {
        const QJsonObject answer = co_await store->svc->acceptTerms(store->termsVersion());
        if (store)
            store->setMe(answer);
        accepted = true;
    } catch (const ApiException &error) {
        failure = error.message;
    } catch (...) {
        failure = zolmarUnreachable();
    }
    // The page may be destroyed during the await. The store still takes the answer, but busy,
    // error and done are touched only while the page exists.
    if (!self)
        co_return;
    _setBusy(false);
    if (accepted) {
        emit done(true);
        co_return;
    }
    _error = failure;
    emit errorChanged();
}
