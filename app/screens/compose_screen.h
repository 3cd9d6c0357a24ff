#pragma once

#include "api/api.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class Navigator;

// What the compose page starts from; every field is optional.
struct ComposeArgs
{
    QString mode = QStringLiteral("new"); // "new", "reply", "all" or "forward"
    std::optional<QJsonObject> replyTo;
    std::optional<qint64> draftThread;
    QString to;
    QString subject;
    QString body;
    QList<UploadFile> files;
};

// The one way to open the compose page: pushes ComposeScreen on `navigator`
// and completes when it closes.
QCoro::Task<> openCompose(Navigator *navigator, ComposeArgs args = {});
