/*
 * Declares one coroutine per mail endpoint, all sent through the Api given at construction. Each
 * returns the decoded JSON object of the answer, except attachment, which returns the raw bytes.
 */
#pragma once

#include "api/api.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Typed mail endpoints over the shared Api; holds no state of its own.
class MailService
{
public:
    // The Api is only borrowed: MailService never deletes it, and every method dereferences it, so
    // it must be non-null and outlive the service.
    explicit MailService(Api *api) : api(api) {}

    Api *const api;

    QCoro::Task<QJsonObject> me();
    QCoro::Task<QJsonObject> saveMe(QJsonObject body);
    QCoro::Task<QJsonObject> acceptTerms(QString version);
    // page defaults to 0, which is still sent.
    QCoro::Task<QJsonObject> threads(qint64 labelId, QString query, QString view, int page = 0);
    QCoro::Task<QJsonObject> thread(qint64 id);
    QCoro::Task<QJsonObject> action(qint64 threadId, QString action, std::optional<qint64> labelId = {});
    QCoro::Task<QJsonObject> emptyTrash();
    QCoro::Task<QJsonObject> send(QJsonObject body);
    QCoro::Task<QJsonObject> saveDraft(QJsonObject body);
    QCoro::Task<QJsonObject> deleteDraft(qint64 id);
    QCoro::Task<QByteArray> attachment(qint64 id);
    QCoro::Task<QJsonObject> directory(QString query);
    QCoro::Task<QJsonObject> blocks();
    QCoro::Task<QJsonObject> block(QString address, bool unblock = false);
    QCoro::Task<QJsonObject> newLabel(QString name);
    QCoro::Task<QJsonObject> deleteLabel(qint64 id);
    QCoro::Task<QJsonObject> poll(qint64 since);
    QCoro::Task<QJsonObject> gateway();
    QCoro::Task<QJsonObject> saveGateway(QJsonObject body);
    QCoro::Task<QJsonObject> testGateway(QString to);
};
