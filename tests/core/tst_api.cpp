/*
 * Tests the Api client in three ways: pure URL and header building, error decoding of raw answers,
 * and full requests against RecordingServer instances or raw sockets. Each network test starts its
 * coroutine with settle, waits on the done flag with QTRY_VERIFY, and then checks the value or
 * exception against what the servers recorded. Together they require that the session cookie goes
 * only to the configured origin and that answers of any status are decoded rather than followed.
 * They also require that failures without a usable service answer raise TransportError, and that
 * no token appears in error text.
 */
#include "api/api.h"
#include "recording_server.h"
#include "settle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct FormPart
{
    // The Content-Disposition header value, without the header name.
    QByteArray disposition;
    // Everything after the blank line that ends the part's headers.
    QByteArray body;
};

static QList<FormPart> formParts(const RecordedRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    // Example: a Content-Type ending in boundary="xyz" gives xyz once the quotes are stripped, and
    // the delimiter searched for is --xyz.
    QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    boundary.prepend("--");
    QList<FormPart> parts;
    const QByteArray &all = request.body;
    qsizetype at = all.indexOf(boundary);
    while (at >= 0) {
        const qsizetype start = at + boundary.size();
        // A delimiter followed by "--" is the closing one, so no further parts are read.
        if (all.mid(start, 2) == "--")
            break;
        const qsizetype next = all.indexOf(boundary, start);
        const QByteArray chunk =
            all.mid(start + 2, next - start - 4); // drop CRLF after boundary and before next
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        FormPart part;
        // Header lines end in CRLF, so splitting on '\n' leaves a '\r' that trimmed() removes.
        for (const QByteArray &line : chunk.left(split).split('\n')) {
            // Header names compare case-insensitively; mid(20) skips the 20 characters of
            // "content-disposition:".
            if (line.trimmed().toLower().startsWith("content-disposition:"))
                part.disposition = line.trimmed().mid(20).trimmed();
        }
        part.body = chunk.mid(split + 4);
        parts.append(part);
        at = next;
    }
    return parts;
}

// A port on 127.0.0.1 that nothing listens on.
static quint16 closedPort()
{
    // Port 0 lets the system pick a free port. Closing releases it, so connecting right after is
    // refused unless something else has taken it meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class TestApi : public QObject
{
    Q_OBJECT

private slots:
    void abs_data();
    void abs();
    void uri_data();
    void uri();
    void headers_data();
    void headers();
    void cookieOnlyWhenSignedIn();
    void cookieNeverToAnotherOrigin();
    void serviceCookiesNotKept();
    void postJsonBody();
    void redirectIsAnAnswer();
    void decode_data();
    void decode();
    void errorOverTheWire();
    void bytes();
    void bytesError();
    void uploadParts();
    void uploadUnreadableFile();
    void transportFailures();
    void brokenStreamIsTransport();
    void proxyAuthenticationIsAnAnswer();
    void noOriginSendsNothing_data();
    void noOriginSendsNothing();
};

void TestApi::abs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // An empty path stays empty, and absolute http and https addresses are kept as given. A
    // relative path is joined to the base with exactly one slash, whether or not it starts with
    // one.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("https") << "https://cdn.example.org/a?b=1"
                           << "https://cdn.example.org/a?b=1";
    QTest::newRow("http") << "http://127.0.0.1:9/x"
                          << "http://127.0.0.1:9/x";
    QTest::newRow("leading slash") << "/api/v1/mail/me"
                                   << "https://mail.zolmar.app/api/v1/mail/me";
    QTest::newRow("no leading slash") << "api/v1/mail/me"
                                      << "https://mail.zolmar.app/api/v1/mail/me";
}

void TestApi::abs()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    Api api(QStringLiteral("https://mail.zolmar.app"));
    QCOMPARE(api.abs(path), expected);
}

void TestApi::uri_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Query>("query");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("https://mail.zolmar.app");
    // Empty values are dropped, both from the Query and from the path's own query. Query keys keep
    // the order they were given in. A key present in both takes the Query value at the path's
    // position (page=9 becomes page=0), and new keys follow. Values are form encoded: "+" becomes
    // %2B, a space becomes "+", and é becomes its UTF-8 escapes.
    QTest::newRow("plain") << "/api/v1/mail/me" << Query{} << base + "/api/v1/mail/me";
    QTest::newRow("empty dropped") << "/t" << Query{{"q", ""}, {"page", "0"}} << base + "/t?page=0";
    QTest::newRow("all empty") << "/t" << Query{{"q", ""}} << base + "/t";
    QTest::newRow("map order") << "/t" << Query{{"view", "inbox"}, {"label", "7"}, {"q", "x"}, {"page", "0"}}
                               << base + "/t?view=inbox&label=7&q=x&page=0";
    QTest::newRow("own query merged")
        << "/t?x=1&page=9" << Query{{"page", "0"}, {"q", "hi"}} << base + "/t?x=1&page=0&q=hi";
    QTest::newRow("own empty dropped") << "/t?x=&y=2" << Query{} << base + "/t?y=2";
    QTest::newRow("form encoded") << "/t" << Query{{"q", "c++ & a=b é"}}
                                  << base + "/t?q=c%2B%2B+%26+a%3Db+%C3%A9";
    QTest::newRow("absolute") << "https://cdn.example.org/p" << Query{{"a", "1"}}
                              << "https://cdn.example.org/p?a=1";
}

void TestApi::uri()
{
    QFETCH(QString, path);
    QFETCH(Query, query);
    QFETCH(QString, expected);
    Api api(QStringLiteral("https://mail.zolmar.app"));
    // Compared in fully encoded form, so the escapes in the expected strings are checked exactly.
    QCOMPARE(api._uri(path, query).toString(QUrl::FullyEncoded), expected);
}

void TestApi::headers_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("withCookie");
    // The cookie goes only where scheme, host and port all match the base. An explicit 443 or
    // different letter case still matches. Plain http, port 8443, a host that merely begins with
    // the base host, and an empty URL do not.
    QTest::newRow("own origin") << "https://mail.zolmar.app/api/v1/mail/me" << true;
    QTest::newRow("explicit default port") << "https://mail.zolmar.app:443/x" << true;
    QTest::newRow("case of scheme and host") << "HTTPS://Mail.Zolmar.App/x" << true;
    QTest::newRow("plain http") << "http://mail.zolmar.app/x" << false;
    QTest::newRow("other port") << "https://mail.zolmar.app:8443/x" << false;
    QTest::newRow("look-alike host") << "https://mail.zolmar.app.example.org/x" << false;
    QTest::newRow("other host") << "https://cdn.example.org/x" << false;
    QTest::newRow("no host") << "" << false;
}

void TestApi::headers()
{
    QFETCH(QString, target);
    QFETCH(bool, withCookie);
    Api api(QStringLiteral("https://mail.zolmar.app"));
    api.setToken(QStringLiteral("tok"));
    // Accept is expected in every row; the Cookie, with the default name and the token, is
    // appended only for matching targets.
    Headers expected{{"Accept", "application/json"}};
    if (withCookie)
        expected.append({QByteArray("Cookie"), QByteArray("kelo_session=tok")});
    QCOMPARE(api._headers(QUrl(target)), expected);
}

void TestApi::cookieOnlyWhenSignedIn()
{
    RecordingServer server;
    server.answerJson("GET", "/api/v1/mail/me", 200, {{"ok", true}});
    Api api(server.baseUrl());

    // No token is set yet, so this request must go out without a Cookie.
    auto signedOut = settle(api.get(QStringLiteral("/api/v1/mail/me")));
    QTRY_VERIFY(signedOut->done);
    QCOMPARE(signedOut->value->value("ok"), QJsonValue(true));

    api.setToken(QStringLiteral("s3cret"));
    // setCookieName changes the name used in the Cookie header; the token is never sent as an
    // Authorization header.
    api.setCookieName(QStringLiteral("marto_sid"));
    // Without a leading slash, the path still resolves to /api/v1/mail/me, as the recorded path
    // confirms.
    auto signedIn = settle(api.get(QStringLiteral("api/v1/mail/me")));
    QTRY_VERIFY(signedIn->done);
    QVERIFY(!signedIn->error);

    QCOMPARE(server.requests().size(), 2);
    const RecordedRequest &first = server.requests().at(0);
    QCOMPARE(first.header("Accept"), QByteArray("application/json"));
    QVERIFY(!first.hasHeader("Cookie"));
    const RecordedRequest &second = server.requests().at(1);
    QCOMPARE(second.path, QStringLiteral("/api/v1/mail/me"));
    QCOMPARE(second.header("Cookie"), QByteArray("marto_sid=s3cret"));
    QVERIFY(!second.hasHeader("Authorization"));
}

void TestApi::cookieNeverToAnotherOrigin()
{
    RecordingServer own;
    RecordingServer other;
    other.answer("GET", "/file", 200, "x");
    Api api(own.baseUrl());
    api.setToken(QStringLiteral("s3cret"));

    // Both the JSON request and the raw download target another server's absolute URL while a
    // token is set.
    auto json = settle(api.get(other.baseUrl() + QStringLiteral("/file")));
    auto raw = settle(api.bytes(other.baseUrl() + QStringLiteral("/file")));
    QTRY_VERIFY(json->done && raw->done);
    // Only the download's value is checked; the "x" body is not a JSON object, so the JSON
    // request's outcome is left unchecked.
    QCOMPARE(*raw->value, QByteArray("x"));

    // Two recorded requests prove both calls were really sent, each without a Cookie header.
    QCOMPARE(other.requests().size(), 2);
    for (const RecordedRequest &request : other.requests()) {
        QVERIFY(!request.hasHeader("Cookie"));
        QVERIFY(!request.headers.contains(QPair<QByteArray, QByteArray>{"Cookie", "kelo_session=s3cret"}));
    }
    QVERIFY(own.requests().isEmpty());
}

// The only credential is the token from a sign-in answer; a cookie the service
// sets is not stored and not sent back.
void TestApi::serviceCookiesNotKept()
{
    RecordingServer server;
    server.answer("GET", "/set", {200, "{}", {{"Set-Cookie", "tracker=abc; Path=/"}}});
    server.answer("GET", "/next", 200, "{}");
    Api api(server.baseUrl());

    auto first = settle(api.get(QStringLiteral("/set")));
    QTRY_VERIFY(first->done);
    auto second = settle(api.get(QStringLiteral("/next")));
    QTRY_VERIFY(second->done);
    // last() is the /next request, the one that would carry a stored cookie.
    QVERIFY(!server.last().hasHeader("Cookie"));
}

void TestApi::postJsonBody()
{
    RecordingServer server;
    // postJson without a body sends "{}" as application/json with no query string; with an object,
    // it sends that object serialized compactly.
    server.answerJson("POST", "/api/v1/mail/trash/empty", 200, {{"counts", QJsonObject{{"inbox", 1}}}});
    server.answerJson("POST", "/api/v1/mail/labels", 200, {});
    Api api(server.baseUrl());

    auto empty = settle(api.postJson(QStringLiteral("/api/v1/mail/trash/empty")));
    QTRY_VERIFY(empty->done);
    QCOMPARE(empty->value->value("counts").toObject().value("inbox").toInt(), 1);
    auto named = settle(api.postJson(QStringLiteral("/api/v1/mail/labels"), {{"name", "Work"}}));
    QTRY_VERIFY(named->done);

    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().at(0).method, QByteArray("POST"));
    QCOMPARE(server.requests().at(0).body, QByteArray("{}"));
    QCOMPARE(server.requests().at(0).header("Content-Type"), QByteArray("application/json"));
    QVERIFY(server.requests().at(0).query.isEmpty());
    QCOMPARE(server.requests().at(1).body, QByteArray(R"({"name":"Work"})"));
}

// A 3xx is decoded as it is; the place it points to is never asked.
void TestApi::redirectIsAnAnswer()
{
    RecordingServer server;
    RecordingServer elsewhere;
    // The Location points at a second recording server, so its empty log proves the redirect was
    // not followed, even with a token set.
    server.answer("GET", "/moved",
                  {302, R"({"moved":true})", {{"Location", (elsewhere.baseUrl() + "/x").toUtf8()}}});
    Api api(server.baseUrl());
    api.setToken(QStringLiteral("s3cret"));

    auto result = settle(api.get(QStringLiteral("/moved")));
    QTRY_VERIFY(result->done);
    QVERIFY(!result->error);
    QCOMPARE(result->value->value("moved"), QJsonValue(true));
    QVERIFY(elsewhere.requests().isEmpty());
}

void TestApi::decode_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("object"); // the result of a success
    QTest::addColumn<QString>("message");    // the message of a failure
    QTest::addColumn<QString>("code");       // null QString: no code

    // A success whose body is something other than a JSON object did not come
    // from the service (a captive portal, say): it raises a TransportError.
    const QJsonObject none;
    // Empty and blank success bodies decode to an empty object. Invalid, overlong or
    // surrogate-encoding UTF-8 inside a success counts as not from the service.
    QTest::newRow("200 empty") << 200 << QByteArray() << none << QString() << QString();
    QTest::newRow("204 blank") << 204 << QByteArray(" \r\n") << none << QString() << QString();
    QTest::newRow("200 list") << 200 << QByteArray("[1,2]") << none << "not the service" << QString();
    QTest::newRow("200 not json") << 200 << QByteArray("<html>") << none << "not the service" << QString();
    QTest::newRow("302 portal page") << 302 << QByteArray("<html>Sign in to the Wi-Fi</html>") << none
                                     << "not the service" << QString();
    QTest::newRow("200 object") << 200 << QByteArray(R"({"a":1})") << QJsonObject{{"a", 1}} << QString()
                                << QString();
    QTest::newRow("304 object") << 304 << QByteArray(R"({"a":1})") << QJsonObject{{"a", 1}} << QString()
                                << QString();
    QTest::newRow("200 invalid utf-8")
        << 200 << QByteArray("{\"a\":\"\xff\"}") << none << "not the service" << QString();
    QTest::newRow("200 overlong utf-8")
        << 200 << QByteArray("{\"a\":\"\xc0\xaf\"}") << none << "not the service" << QString();
    QTest::newRow("200 encoded surrogate")
        << 200 << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << none << "not the service" << QString();
    // For failures, "error" wins over "detail" and a null "error" falls back to "detail". An empty
    // "error" stays empty, and a number or array is shown as its JSON text. A non-string "code"
    // gives no code, and an unreadable body gives "Something went wrong (status)."
    QTest::newRow("500 not json") << 500 << QByteArray("<html>oops</html>") << none
                                  << "Something went wrong (500)." << QString();
    QTest::newRow("401 detail") << 401 << QByteArray(R"({"detail":"Not signed in."})") << none
                                << "Not signed in." << QString();
    QTest::newRow("error before detail")
        << 400 << QByteArray(R"({"detail":"D","error":"E","code":"terms"})") << none << "E"
        << "terms";
    QTest::newRow("null error") << 400 << QByteArray(R"({"error":null,"detail":"D"})") << none << "D"
                                << QString();
    QTest::newRow("empty error") << 400 << QByteArray(R"({"error":"","detail":"D"})") << none << ""
                                 << QString();
    QTest::newRow("number error") << 400 << QByteArray(R"({"error":42})") << none << "42" << QString();
    QTest::newRow("object detail") << 422 << QByteArray(R"({"detail":[{"msg":"bad"}]})") << none
                                   << R"([{"msg":"bad"}])" << QString();
    QTest::newRow("code not text") << 400 << QByteArray(R"({"error":"E","code":7})") << none << "E"
                                   << QString();
    QTest::newRow("error invalid utf-8")
        << 403 << QByteArray("{\"error\":\"\xff\"}") << none << "Something went wrong (403)." << QString();
}

void TestApi::decode()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, object);
    QFETCH(QString, message);
    QFETCH(QString, code);
    try {
        const QJsonObject decoded = Api::_decode(status, body);
        // Reaching here means _decode returned, which is allowed only below 400 and for rows with
        // a null message; the object must then match.
        QVERIFY2(status < 400, "a failure status must raise");
        QVERIFY2(message.isNull(), "an answer that is not the service's must raise");
        QCOMPARE(decoded, object);
    } catch (const TransportError &) {
        QVERIFY(status < 400);
        QCOMPARE(message, QStringLiteral("not the service"));
    } catch (const ApiException &e) {
        QVERIFY(status >= 400);
        QCOMPARE(e.status, status);
        QCOMPARE(e.message, message);
        QCOMPARE(e.code.has_value(), !code.isNull());
        if (e.code)
            QCOMPARE(*e.code, code);
    }
}

void TestApi::errorOverTheWire()
{
    RecordingServer server;
    server.answer("GET", "/api/v1/mail/me", 401, R"({"detail":"Session ended."})");
    Api api(server.baseUrl());
    api.setToken(QStringLiteral("s3cret"));

    auto result = settle(api.get(QStringLiteral("/api/v1/mail/me")));
    QTRY_VERIFY(result->done);
    // A 401 body with only "detail" gives that text as the message and no code.
    const auto error = result->raised<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->status, 401);
    QCOMPARE(error->message, QStringLiteral("Session ended."));
    QVERIFY(!error->code);
    // what() may hold the message but must not contain the token.
    QVERIFY(!QByteArray(error->what()).contains("s3cret"));
}

void TestApi::bytes()
{
    RecordingServer server;
    // The explicit length keeps the embedded zero byte, so the comparison checks that bytes()
    // returns the body untouched.
    const QByteArray raw("\x89PNG\r\n\x1a\n\xff\x00\x01", 11);
    server.answer("GET", "/api/v1/mail/attachments/3", {200, raw, {{"Content-Type", "image/png"}}});
    Api api(server.baseUrl());

    auto result = settle(api.bytes(QStringLiteral("/api/v1/mail/attachments/3")));
    QTRY_VERIFY(result->done);
    QCOMPARE(*result->value, raw);
    // bytes() still sends Accept: application/json.
    QCOMPARE(server.last().header("Accept"), QByteArray("application/json"));
}

void TestApi::bytesError()
{
    RecordingServer server;
    server.answer("GET", "/api/v1/mail/attachments/9", 404, R"({"error":"No such file","code":"gone"})");
    Api api(server.baseUrl());

    auto result = settle(api.bytes(QStringLiteral("/api/v1/mail/attachments/9")));
    QTRY_VERIFY(result->done);
    const auto error = result->raised<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->status, 404);
    // For bytes(), a failure keeps the status but replaces the server's error text with a fixed
    // message and drops its code.
    QCOMPARE(error->message, QStringLiteral("Could not download the file."));
    QVERIFY(!error->code);
}

void TestApi::uploadParts()
{
    RecordingServer server;
    server.answerJson("POST", "/api/v1/mail/attachments", 200,
                      {{"attachment", QJsonObject{{"id", 5}, {"name", "a.txt"}, {"size", 5}}}});
    QTemporaryDir dir;
    QFile onDisk(dir.filePath("report.pdf"));
    QVERIFY(onDisk.open(QIODevice::WriteOnly));
    onDisk.write("%PDF-1.4 body");
    onDisk.close();

    Api api(server.baseUrl());
    api.setToken(QStringLiteral("tok"));
    // Three uploads: from bytes with a quoted file name, from a file on disk, and with neither
    // bytes nor a path.
    auto fromBytes =
        settle(api.upload({{"file", UploadFile{"notes \"draft\".txt", {}, QByteArray("hello")}}}));
    QTRY_VERIFY(fromBytes->done);
    QCOMPARE(fromBytes->value->value("attachment").toObject().value("id").toInt(), 5);
    auto fromPath = settle(api.upload({{"file", UploadFile{"report.pdf", onDisk.fileName(), std::nullopt}}}));
    QTRY_VERIFY(fromPath->done);
    auto nothing = settle(api.upload({{"file", UploadFile{"ghost", {}, std::nullopt}}}));
    QTRY_VERIFY(nothing->done);

    QCOMPARE(server.requests().size(), 3);
    const RecordedRequest &first = server.requests().at(0);
    QCOMPARE(first.method, QByteArray("POST"));
    QCOMPARE(first.path, QStringLiteral("/api/v1/mail/attachments"));
    QVERIFY(first.header("Content-Type").startsWith("multipart/form-data; boundary="));
    QCOMPARE(first.header("Cookie"), QByteArray("kelo_session=tok"));
    QCOMPARE(first.header("Accept"), QByteArray("application/json"));

    const auto bytesParts = formParts(first);
    QCOMPARE(bytesParts.size(), 1);
    // Double quotes in the file name are sent as %22, so they cannot end the quoted filename
    // parameter.
    QCOMPARE(bytesParts[0].disposition,
             QByteArray(R"(form-data; name="file"; filename="notes %22draft%22.txt")"));
    QCOMPARE(bytesParts[0].body, QByteArray("hello"));

    const auto pathParts = formParts(server.requests().at(1));
    QCOMPARE(pathParts.size(), 1);
    QCOMPARE(pathParts[0].disposition, QByteArray(R"(form-data; name="file"; filename="report.pdf")"));
    QCOMPARE(pathParts[0].body, QByteArray("%PDF-1.4 body"));

    // With neither bytes nor a path, the request still goes out but carries no parts.
    QVERIFY(formParts(server.requests().at(2)).isEmpty());
}

void TestApi::uploadUnreadableFile()
{
    RecordingServer server;
    Api api(server.baseUrl());
    auto result =
        settle(api.upload({{"file", UploadFile{"gone.txt", "/nonexistent/gone.txt", std::nullopt}}}));
    QTRY_VERIFY(result->done);
    QVERIFY(result->raised<TransportError>());
    QVERIFY(server.requests().isEmpty());
}

// Nothing answered: a TransportError, never an ApiException, and no token in its text.
void TestApi::transportFailures()
{
    // Three kinds of call against a port nobody listens on; each must fail with
    // ConnectionRefusedError and a detail free of the token.
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    api.setToken(QStringLiteral("s3cret"));

    auto get = settle(api.get(QStringLiteral("/api/v1/mail/me")));
    auto post = settle(api.postJson(QStringLiteral("/api/v1/auth/logout")));
    auto raw = settle(api.bytes(QStringLiteral("/api/v1/mail/attachments/1")));
    QTRY_VERIFY(get->done && post->done && raw->done);
    for (const std::exception_ptr &error : {get->error, post->error, raw->error}) {
        const auto transport = raisedAs<TransportError>(error);
        QVERIFY(transport);
        QCOMPARE(transport->error, QNetworkReply::ConnectionRefusedError);
        QVERIFY(!transport->detail.contains("s3cret"));
    }
}

// A status line followed by a cut-off body is a broken stream, not an answer.
void TestApi::brokenStreamIsTransport()
{
    QTcpServer raw;
    QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
    // A raw server that answers any request with a status line, headers promising 100 body bytes,
    // and only five of them before disconnecting.
    connect(&raw, &QTcpServer::newConnection, &raw, [&raw] {
        QTcpSocket *socket = raw.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // The request is read first, so the reply follows it on the wire.
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":");
            socket->disconnectFromHost();
        });
    });
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()));

    auto result = settle(api.get(QStringLiteral("/api/v1/mail/me")));
    QTRY_VERIFY(result->done);
    QVERIFY(result->raised<TransportError>());
}

// A 407 is the service (or a proxy in its place) answering, like any other status.
void TestApi::proxyAuthenticationIsAnAnswer()
{
    RecordingServer server;
    server.answer("GET", "/api/v1/mail/me", 407, R"({"detail":"Proxy sign-in needed."})");
    // The same status with an empty body falls back to the generic message.
    server.answer("POST", "/api/v1/auth/logout", 407, QByteArray());
    Api api(server.baseUrl());

    auto get = settle(api.get(QStringLiteral("/api/v1/mail/me")));
    auto post = settle(api.postJson(QStringLiteral("/api/v1/auth/logout")));
    QTRY_VERIFY(get->done && post->done);
    const auto error = get->raised<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->status, 407);
    QCOMPARE(error->message, QStringLiteral("Proxy sign-in needed."));
    const auto bare = post->raised<ApiException>();
    QVERIFY(bare);
    QCOMPARE(bare->status, 407);
    QCOMPARE(bare->message, QStringLiteral("Something went wrong (407)."));
}

void TestApi::noOriginSendsNothing_data()
{
    QTest::addColumn<QString>("baseUrl");
    // Three base URLs the Api does not accept as an origin: none, plain http to a host off this
    // computer, and text with no scheme.
    QTest::newRow("none") << QString();
    QTest::newRow("plain http off this computer") << "http://mail.example.com";
    QTest::newRow("not an address") << "mail.zolmar.app";
}

// Without an accepted origin nothing leaves, not even to an absolute address.
void TestApi::noOriginSendsNothing()
{
    QFETCH(QString, baseUrl);
    RecordingServer server;
    Api api(baseUrl);
    api.setToken(QStringLiteral("s3cret"));
    QVERIFY(!api.hasOrigin());

    // The GET targets the recording server's absolute URL and must still be blocked.
    auto get = settle(api.get(server.baseUrl() + QStringLiteral("/api/v1/mail/me")));
    auto post = settle(api.postJson(QStringLiteral("/api/v1/auth/login"), {{"password", "pw"}}));
    auto raw = settle(api.bytes(QStringLiteral("/api/v1/mail/attachments/1")));
    auto upload = settle(api.upload({{"file", UploadFile{"a.txt", {}, QByteArray("a")}}}));
    // All four calls must finish; none may be left waiting for a reply.
    QTRY_VERIFY(get->done && post->done && raw->done && upload->done);
    for (const std::exception_ptr &error : {get->error, post->error, raw->error, upload->error})
        QVERIFY(raisedAs<TransportError>(error));
    // No QNetworkReply was created under the client, so each refusal happened before any network
    // work began.
    QVERIFY(api.client()->findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(server.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
