#pragma once

// The client's service objects wired to a recording server on loopback, with a
// preference store in a temporary folder and credentials held in memory.

#include "api/api.h"
#include "api/mail_service.h"
#include "main/mail_app.h"
#include "memory_credentials.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "store/mail_store.h"
#include "store/session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct MailFixture
{
    QTemporaryDir dir;
    RecordingServer server;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.db"))};
    MemoryCredentials credentials;
    Api api{server.baseUrl()};
    MailService svc{&api};
    Session session{&api, &prefs, &credentials};
    MailStore store{&svc, &prefs, QStringLiteral("zolmar.in")};
    Navigator navigator;
    // Every notice shown, in order.
    QStringList notices;

    // Requests still on their way are let finish, so that no answer arrives
    // after the objects that asked for it are gone.
    ~MailFixture() { QTRY_VERIFY(api.client()->findChildren<QNetworkReply *>().isEmpty()); }

    MailFixture()
    {
        // Offline copies are kept per user: the screens work for the user signIn() signs in.
        store.setUser(QStringLiteral("anu"));
        QObject::connect(&navigator, &Navigator::noticeChanged, &navigator, [this] {
            if (navigator.noticeShown())
                notices << navigator.noticeText();
        });
    }

    // Signs in through the service so that a later 401 has a session to end.
    void signIn()
    {
        server.answerJson("POST", QStringLiteral("/api/v1/auth/login"), 200,
                          QJsonObject{{"token", "tok"}, {"user", QJsonObject{{"username", "anu"}}}});
        QSignalSpy changed(&session, &Session::changed);
        session.login(QStringLiteral("anu"), QStringLiteral("pw"));
        QTRY_VERIFY(session.signedIn());
        server.clearRequests();
    }

    // Closes the listening socket and forgets open connections: every later request fails to connect.
    void goOffline()
    {
        for (auto *listener : server.servers())
            listener->close();
        api.client()->clearConnectionCache();
    }

    // Requests with this method and path, in the order received.
    [[nodiscard]] QList<RecordedRequest> sent(const QByteArray &method, const QString &path) const
    {
        QList<RecordedRequest> found;
        for (const auto &request : server.requests()) {
            if (request.method == method && request.path == path)
                found << request;
        }
        return found;
    }

    [[nodiscard]] static QString queryValue(const RecordedRequest &request, const QString &key)
    {
        for (const auto &[name, value] : request.query) {
            if (name == key)
                return value;
        }
        return {};
    }
};

inline QJsonObject threadSummary(qint64 id, QJsonObject extra = {})
{
    QJsonObject object{{"thread_id", id},
                       {"subject", QStringLiteral("Subject %1").arg(id)},
                       {"snippet", "snippet"},
                       {"people", QJsonArray{"Ravi"}},
                       {"at", "2025-03-10T20:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

inline QJsonObject page(QList<qint64> ids, bool more, QJsonObject counts = {})
{
    QJsonArray items;
    for (const auto id : ids)
        items.append(threadSummary(id));
    QJsonObject answer{{"items", items}, {"more", more}};
    if (!counts.isEmpty())
        answer.insert("counts", counts);
    return answer;
}

inline QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
