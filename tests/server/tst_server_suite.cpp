// Suite files and endpoints, input checks of the transport, path confinement, and the test controls.
#include "local_service.h"
#include "service_client.h"

#include <QProcess>
#include <QStringDecoder>
#include <QTcpSocket>

// Runs against one LocalService that initTestCase starts once and every test shares. cleanup
// clears injected faults after each test and data row. Other state, such as placements, carries
// over from one test to the next unless a test sets it back.
class ServerSuite : public QObject
{
    Q_OBJECT
    LocalService _service;
    // Created only after the service has started, because it needs the service's base URL.
    std::unique_ptr<ServiceClient> _client;

    // One raw request on a fresh connection; what came back before the connection closed.
    QByteArray raw(const QByteArray &request)
    {
        // A plain socket rather than the client, so that malformed bytes reach the service exactly
        // as written.
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", _service.port());
        // An empty answer means the connection never opened; callers then fail on their status
        // check.
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(request);
        QByteArray answer;
        // Reading stops when the service closes the connection or stays silent for 3 s. Most
        // requests sent here therefore ask for Connection: close, so they don't wait out that
        // silence.
        while (socket.waitForReadyRead(3000))
            answer += socket.readAll();
        return answer;
    }

    // The items served to `app` in `lang`; nothing unless the answer is {"ok": true, ...}.
    QJsonArray placements(const QString &app, const QString &lang)
    {
        const QJsonObject answer =
            _client->get(QStringLiteral("/api/v1/apps/placements?app=%1&lang=%2").arg(app, lang)).json();
        // A missing or false "ok" yields an empty array, which the callers' non-empty checks then
        // reject.
        return answer.value("ok").toBool() ? answer.value("items").toArray() : QJsonArray();
    }

    // How many pictures `items` show (an image's "src", a card's "img"), each on this service and served
    // as PNG, with no "{origin}" left in any item; -1 (with the reason logged) otherwise.
    int servedPictures(const QJsonArray &items)
    {
        QStringList pictures;
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            // Serialising the whole item catches a leftover placeholder at any depth, not only in
            // the fields read below.
            const QByteArray text = QJsonDocument(item).toJson();
            if (text.contains("{origin}")) {
                qWarning("an item keeps its {origin}: %s", text.constData());
                return -1;
            }
            // Images carry their picture in "src"; cards nest their entries under "items", each
            // with its picture in "img".
            if (item.contains("src"))
                pictures.append(item.value("src").toString());
            for (const QJsonValue &sub : item.value("items").toArray())
                if (sub.toObject().contains("img"))
                    pictures.append(sub.toObject().value("img").toString());
        }
        for (const QString &address : std::as_const(pictures)) {
            // Only the path is fetched, through the client bound to this service, so the host in
            // the address is checked separately by the prefix test below.
            const Answer picture = _client->get(QUrl(address).path());
            // An address that names another host, fails to load or comes back as anything but
            // image/png fails the whole set.
            if (!address.startsWith(_service.baseUrl() + '/') || picture.status != 200 ||
                picture.header("Content-Type") != QByteArray("image/png")) {
                qWarning("picture not served from this service as PNG: %s", qPrintable(address));
                return -1;
            }
        }
        // Zero is possible when no item has a picture; the callers require more than zero.
        return int(pictures.size());
    }

private slots:
    void initTestCase()
    {
        // The service must be running before any test; a failed start here stops the whole suite.
        QVERIFY(_service.start());
        _client = std::make_unique<ServiceClient>(_service.baseUrl());
    }
    // Runs after every test function and data row, so a fault rule set by one row can't leak into
    // the next; a failed clear is reported against that test.
    void cleanup() { QVERIFY(_service.clearFaults()); }

    void registry()
    {
        const QJsonArray apps = _client->get("/static/kelo-apps.json").json().value("apps").toArray();
        // The registry must list at least 21 apps spread over exactly five distinct sections.
        QVERIFY(apps.size() >= 21);
        QSet<QString> sections;
        for (const QJsonValue &app : apps)
            sections.insert(app.toObject().value("section").toString());
        QCOMPARE(sections.size(), 5);
        // Offering an update adds a windows entry to the mail app; its build, size and sha256 are
        // then checked against the package actually served.
        QVERIFY(_service.offerUpdate(491600));
        QJsonObject windows;
        for (const QJsonValue &app : _client->get("/static/kelo-apps.json").json().value("apps").toArray())
            if (app.toObject().value("id").toString() == "mail")
                windows = app.toObject().value("windows").toObject();
        QCOMPARE(windows.value("build").toInteger(), 491600);
        // The package address is reduced to its path and fetched through this service.
        const Answer package = _client->get(QUrl(windows.value("zip").toString()).path());
        QCOMPARE(package.status, 200);
        QCOMPARE(package.body.size(), windows.value("size").toInteger());
        QCOMPARE(QCryptographicHash::hash(package.body, QCryptographicHash::Sha256).toHex(),
                 windows.value("sha256").toString().toLatin1());
        // A ZIP archive begins with the local-file-header signature PK 03 04.
        QVERIFY(package.body.startsWith("PK\x03\x04"));
        // Offering build 0 withdraws the update: no app may keep a windows entry afterwards.
        QVERIFY(_service.offerUpdate(0));
        QVERIFY(!_client->get("/static/kelo-apps.json").body.contains("\"windows\""));
    }

    // Apps left out of the registry stay out across an offer, and come back together.
    void registryWithoutSomeApps()
    {
        // Re-reads the registry on each call and returns app ids in served order, so the
        // comparisons below also check that order is kept.
        const auto ids = [this] {
            QStringList ids;
            for (const QJsonValue &app :
                 _client->get("/static/kelo-apps.json").json().value("apps").toArray())
                ids.append(app.toObject().value("id").toString());
            return ids;
        };
        const QStringList all = ids();
        // Hiding is set before the offer to show that the offer doesn't bring the hidden apps
        // back.
        QVERIFY(_service.hideApps({"chat", "photos"}));
        QVERIFY(_service.offerUpdate(491600));
        QStringList expected = all;
        expected.removeAll("chat");
        expected.removeAll("photos");
        QCOMPARE(ids(), expected);
        // The offer still takes effect for the apps that remain.
        QVERIFY(_client->get("/static/kelo-apps.json").body.contains("\"windows\""));
        // Clearing the hidden list and withdrawing the offer must restore the original list in its
        // original order.
        QVERIFY(_service.hideApps({}));
        QVERIFY(_service.offerUpdate(0));
        QCOMPARE(ids(), all);
        // The hide value must be a list of strings: a bare string and a list holding a number are
        // both refused.
        QVERIFY(!_service.control("/__faults/registry", {{"hide", "chat"}}));
        QVERIFY(!_service.control("/__faults/registry", {{"hide", QJsonArray{3}}}));
    }

    void contentFiles()
    {
        // The manifest maps each file name to an entry with a path, a byte count and a version v.
        const QJsonObject files =
            _client->get("/static/app-content/mail/manifest.json?t=1").json().value("files").toObject();
        QVERIFY(files.size() >= 2);
        for (const QString &name : files.keys()) {
            const QJsonObject file = files.value(name).toObject();
            // Each listed file must be served from its path with exactly the advertised number of
            // bytes, and carry a version above the fixed floor.
            const Answer a = _client->get("/static/app-content/mail/" + file.value("path").toString());
            QCOMPARE(a.status, 200);
            QCOMPARE(a.body.size(), file.value("bytes").toInteger());
            QVERIFY(file.value("v").toInteger() > 491494);
        }
    }

    void confinement_data()
    {
        QTest::addColumn<QByteArray>("path");
        // Every path in these rows must come back as a plain 404. They cover escapes with literal
        // or percent-encoded dots and slashes, an empty segment, a directory and a file that isn't
        // there.
        QTest::newRow("dot dot") << QByteArray("/static/../service.sqlite");
        QTest::newRow("encoded dot dot") << QByteArray("/static/%2e%2e/service.sqlite");
        QTest::newRow("encoded slash") << QByteArray("/static/..%2fservice.sqlite");
        QTest::newRow("deep escape") << QByteArray("/static/app-content/../../help/topics-mail.json");
        QTest::newRow("empty segment") << QByteArray("/static//kelo-apps.json");
        QTest::newRow("folder") << QByteArray("/static/app-content");
        QTest::newRow("missing") << QByteArray("/static/nothing.json");
    }
    void confinement()
    {
        QFETCH(QByteArray, path);
        // Sent raw so that the dots and encodings reach the service without being normalised by a
        // URL class.
        const QByteArray answer = raw("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(40));
        // The answer must not contain the text SQLite either, so no content or error from the
        // database file slips out.
        QVERIFY(!answer.contains("SQLite"));
    }

    void helpAndPlacements()
    {
        // Help topics for a known app; an unknown app name is a 404 rather than an empty list.
        const QJsonArray topics = _client->get("/api/v1/help/app/mail").json().value("topics").toArray();
        QVERIFY(topics.size() >= 6);
        QCOMPARE(_client->get("/api/v1/help/app/nothing").status, 404);
        const QJsonObject answer =
            _client
                ->post("/api/v1/help/ask",
                       {{"app", "mail"}, {"question", "how do backup codes work"}, {"lang", "en"}})
                .json();
        // An asked question must get both an answer and at least one source.
        QVERIFY(!answer.value("answer").toString().isEmpty());
        QVERIFY(!answer.value("sources").toArray().isEmpty());
        // A ticket whose name and contact are empty is rejected with 400. The next one, with a
        // contact and no name at all, is accepted and gets an id.
        QCOMPARE(_client
                     ->post("/api/v1/help/ticket",
                            {{"app", "mail"}, {"name", ""}, {"contact", ""}, {"message", "x"}})
                     .status,
                 400);
        const QJsonObject ticket =
            _client
                ->post("/api/v1/help/ticket", {{"app", "mail"}, {"contact", "a@b.test"}, {"message", "hi"}})
                .json();
        QCOMPARE(ticket.value("ok").toBool(), true);
        QVERIFY(!ticket.value("ticket_id").toString().isEmpty());
        // The help page itself is served as HTML at /help/.
        const Answer page = _client->get("/help/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
    }

    // Each app has its own topics, and questions are answered from the asking app's topics only.
    void helpPerApp_data()
    {
        // An empty firstTopic means the app is unknown and both calls must be 404; an empty source
        // means the question must find no source at all.
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("firstTopic");
        QTest::addColumn<QString>("source");
        QTest::newRow("mail") << "mail"
                              << "how do backup codes work"
                              << "kelo-mail"
                              << "kelo-security";
        QTest::newRow("chat") << "chat"
                              << "chat group members"
                              << "kelo-chat"
                              << "kelo-chat-groups";
        QTest::newRow("chat knows nothing of mail backup codes") << "chat"
                                                                 << "backup codes"
                                                                 << "kelo-chat"
                                                                 << "";
        QTest::newRow("no such app") << "weather"
                                     << "rain"
                                     << ""
                                     << "";
        // A percent-encoded path escape used as the app name must be treated as an unknown app,
        // not resolved to a file.
        QTest::newRow("not an app name") << "..%2Fstatic%2Fkelo-apps"
                                         << "apps"
                                         << ""
                                         << "";
    }
    void helpPerApp()
    {
        QFETCH(QString, app);
        QFETCH(QString, question);
        QFETCH(QString, firstTopic);
        QFETCH(QString, source);
        const Answer topics = _client->get("/api/v1/help/app/" + app);
        const Answer asked = _client->post("/api/v1/help/ask", {{"app", app}, {"question", question}});
        if (firstTopic.isEmpty()) {
            QCOMPARE(topics.status, 404);
            QCOMPARE(asked.status, 404);
            return;
        }
        // The app's first topic shows whose topics were served.
        QCOMPARE(topics.json().value("topics").toArray().first().toObject().value("id").toString(),
                 firstTopic);
        QCOMPARE(asked.status, 200);
        const QJsonArray sources = asked.json().value("sources").toArray();
        // An empty source in the row demands an empty sources list; otherwise the first source's
        // id must match, and it must have a title.
        QCOMPARE(sources.isEmpty() ? QString() : sources.first().toObject().value("id").toString(), source);
        if (!sources.isEmpty())
            QVERIFY(!sources.first().toObject().value("title").toString().isEmpty());
    }

    // The demo set is calm: in each language at most one item in each place, links and pictures on
    // this service; other languages fall back to English, other apps get none.
    void demoPlacements_data()
    {
        QTest::addColumn<QString>("lang");
        // servedAs is the language whose items a request for lang must equal; this is how the
        // fallback from xx to en is checked.
        QTest::addColumn<QString>("servedAs");
        QTest::addColumn<QString>("firstId");
        QTest::newRow("en") << "en"
                            << "en"
                            << "welcome";
        QTest::newRow("hi") << "hi"
                            << "hi"
                            << "welcome-hi";
        QTest::newRow("ta") << "ta"
                            << "ta"
                            << "welcome-ta";
        QTest::newRow("another language falls back to en") << "xx"
                                                           << "en"
                                                           << "welcome";
    }
    void demoPlacements()
    {
        QFETCH(QString, lang);
        QFETCH(QString, servedAs);
        QFETCH(QString, firstId);
        // The demo set is restored on every row because other tests may have published a different
        // set.
        QVERIFY(_service.showDemoPlacements());
        const QJsonArray items = placements("mail", lang);
        QVERIFY(!items.isEmpty());
        // Items for a language must be identical to those for the language it is served as; for
        // en, hi and ta this compares a list with itself.
        QCOMPARE(items, placements("mail", servedAs));
        QMap<QString, int> perPlace;
        for (const QJsonValue &item : items)
            ++perPlace[item.toObject().value("pos").toString()];
        // Every place used must be one of top, bottom or popup, and each place may hold only one
        // item.
        QVERIFY2(
            QSet<QString>({"top", "bottom", "popup"}).contains(QSet(perPlace.keyBegin(), perPlace.keyEnd())),
            qPrintable(perPlace.keys().join(' ')));
        for (const auto &[place, count] : perPlace.asKeyValueRange())
            QVERIFY2(count == 1, qPrintable(QStringLiteral("%1 items in %2").arg(count).arg(place)));
        QCOMPARE(items.first().toObject().value("id").toString(), firstId);
        // Pictures must be present and all served here as PNG, with no placeholder left.
        QVERIFY(servedPictures(items) > 0);
        // An app with no placements of its own gets an empty list.
        QVERIFY(placements("other", lang).isEmpty());
    }

    // The set the item tests and the screen renderers publish: every kind of item in every place for
    // English and Hindi, links and pictures on this service.
    void everyPlacementType_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("hi") << "hi";
    }
    void everyPlacementType()
    {
        QFETCH(QString, lang);
        // The full set replaces whatever was published before.
        QVERIFY(_service.showEveryPlacement());
        const QJsonArray items = placements("mail", lang);
        QSet<QString> types;
        QSet<QString> places;
        for (const QJsonValue &item : items) {
            types.insert(item.toObject().value("type").toString());
            places.insert(item.toObject().value("pos").toString());
        }
        // All eight item types and all three places must appear for the row's language.
        QCOMPARE(types, QSet<QString>(
                            {"plain", "image", "video", "countdown", "buttons", "cards", "slider", "quote"}));
        QCOMPARE(places, QSet<QString>({"top", "bottom", "popup"}));
        QVERIFY(servedPictures(items) > 0);
        // The ta language, which has no row here, must still get a non-empty list from this set.
        QVERIFY(!placements("mail", "ta").isEmpty());
    }

    // What a test publishes is served as it stands; the demo set comes back on request.
    void publishedPlacements()
    {
        // Publishes one item for hi only; the map's keys are languages and its values are the item
        // lists.
        QVERIFY(_service.setPlacements({{"hi", QJsonArray{QJsonObject{{"id", "only"}, {"pos", "top"}}}}}));
        // Reads items directly, without placements(), so an answer lacking ok=true is still looked
        // at.
        const auto items = [this](const char *lang) {
            return _client->get(QStringLiteral("/api/v1/apps/placements?app=mail&lang=%1").arg(lang))
                .json()
                .value("items")
                .toArray();
        };
        // The item comes back exactly as published, with nothing added.
        QCOMPARE(items("hi"), QJsonArray({QJsonObject{{"id", "only"}, {"pos", "top"}}}));
        // en was not published, so it gets nothing.
        QVERIFY(items("en").isEmpty());
        // A placements value that isn't a language map, here an empty array, is refused by the
        // control.
        QVERIFY(!_service.control("/__faults/placements", {{"placements", QJsonArray()}}));
        // Switching back to the demo set restores English items.
        QVERIFY(_service.showDemoPlacements());
        QVERIFY(!items("en").isEmpty());
        // Publishing an empty map clears everything, hi included, and leaves no placements for
        // later tests.
        QVERIFY(_service.setPlacements({}));
        QVERIFY(items("hi").isEmpty());
    }

    void tooManyQuestionsAndTickets()
    {
        // Starting at 200 lets each loop stop at the first refused request. Twelve asks, and then
        // four tickets, must be enough to reach 429. Any other non-200 status also ends the loop
        // and then fails the compare.
        int status = 200;
        for (int i = 0; i < 12 && status == 200; ++i)
            status = _client->post("/api/v1/help/ask", {{"app", "mail"}, {"question", "mail"}}).status;
        QCOMPARE(status, 429);
        status = 200;
        for (int i = 0; i < 4 && status == 200; ++i)
            status =
                _client->post("/api/v1/help/ticket", {{"contact", "a@b.test"}, {"message", "again"}}).status;
        QCOMPARE(status, 429);
    }

    void inputChecks_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // Shared head for the login rows; each row adds its own length header and body.
        const QByteArray login = "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        QTest::newRow("malformed JSON") << login + "Content-Length: 5\r\n\r\n{oops" << QByteArray("400");
        QTest::newRow("JSON that is not an object")
            << login + "Content-Length: 2\r\n\r\n[]" << QByteArray("400");
        QTest::newRow("wrong type") << login + "Content-Length: 29\r\n\r\n{\"username\":1,\"password\":\"x\"}"
                                    << QByteArray("400");
        // Only the header is sent: a declared length of 2000000 bytes is over 1 MiB, so the
        // service must refuse with 413 before any body arrives.
        QTest::newRow("JSON over 1 MiB") << login + "Content-Length: 2000000\r\n\r\n" << QByteArray("413");
        // A chunked body is refused with 411, which asks for a declared length instead.
        QTest::newRow("chunked body") << login + "Transfer-Encoding: chunked\r\n\r\n" << QByteArray("411");
        QTest::newRow("unknown path")
            << QByteArray("GET /api/v1/nothing HTTP/1.1\r\nConnection: close\r\n\r\n") << QByteArray("404");
        QTest::newRow("wrong method")
            << QByteArray("GET /api/v1/auth/login HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArray("405");
        // A line that isn't of the form method, path, version is a 400.
        QTest::newRow("garbage request line") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
    }
    void inputChecks()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QByteArray answer = raw(request);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(60));
        // The body is whatever follows the first blank line; every rejection must carry a
        // non-empty error string in a JSON object.
        const QJsonObject body = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
        QVERIFY(!body.value("error").toString().isEmpty());
    }

    void faults_data()
    {
        // Each row is a fault rule plus the status, network error and JSON-ness the client must
        // see; faults() adds the path.
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<int>("status");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<bool>("json");
        QTest::newRow("status") << QJsonObject{{"status", 503}} << 503
                                << QNetworkReply::ServiceUnavailableError << true;
        // A 300 ms delay still ends in a normal 200 JSON answer.
        QTest::newRow("slow") << QJsonObject{{"delay_ms", 300}} << 200 << QNetworkReply::NoError << true;
        QTest::newRow("malformed") << QJsonObject{{"body", "malformed"}} << 200 << QNetworkReply::NoError
                                   << false;
        QTest::newRow("not UTF-8") << QJsonObject{{"body", "non_utf8"}, {"status", 500}} << 500
                                   << QNetworkReply::InternalServerError << false;
        // Dropping the connection mid-body keeps the 200 status but reports the remote close;
        // dropping before any answer leaves status 0.
        QTest::newRow("cut mid body")
            << QJsonObject{{"drop", "mid_body"}} << 200 << QNetworkReply::RemoteHostClosedError << false;
        QTest::newRow("no answer") << QJsonObject{{"drop", "before_answer"}} << 0
                                   << QNetworkReply::RemoteHostClosedError << false;
    }
    void faults()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(int, status);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(bool, json);
        // The rule targets the help-topics prefix, which the request below falls under.
        rule.insert("path", "/api/v1/help/app/");
        QVERIFY(_service.setFault(rule));
        const Answer a = _client->get("/api/v1/help/app/mail");
        QCOMPARE(a.status, status);
        QCOMPARE(a.error, error);
        QCOMPARE(QJsonDocument::fromJson(a.body).isObject(), json);
        // For the non-UTF-8 body, a strict decoder must report an error, which shows the bytes
        // really are invalid.
        if (rule.value("body").toString() == "non_utf8") {
            QStringDecoder strict(QStringDecoder::Utf8);
            const QString text = strict.decode(a.body);
            Q_UNUSED(text);
            QVERIFY(strict.hasError());
        }
        QCOMPARE(_client->get("/static/kelo-apps.json").status, 200); // other paths unaffected
    }

    void faultForAFewTimes()
    {
        // times 2 limits the fault to the next two matching requests; the third is answered
        // normally.
        QVERIFY(_service.setFault({{"path", "/api/v1/apps/placements"}, {"status", 502}, {"times", 2}}));
        QCOMPARE(_client->get("/api/v1/apps/placements?app=mail&lang=en").status, 502);
        QCOMPARE(_client->get("/api/v1/apps/placements?app=mail&lang=en").status, 502);
        QCOMPARE(_client->get("/api/v1/apps/placements?app=mail&lang=en").status, 200);
    }

    void offline()
    {
        // Signs in first, while mail is still reachable, to get a session cookie for the checks
        // that follow.
        const QByteArray cookie = _client->signIn("asha", "asha-demo-1");
        // Offline makes each request under the mail prefix end in a closed connection, while other
        // paths are still served.
        QVERIFY(_service.setOffline("/api/v1/mail/", true));
        QCOMPARE(_client->get("/api/v1/mail/me", cookie).error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(_client->get("/static/kelo-apps.json").status, 200);
        // Going back online must leave the earlier session valid.
        QVERIFY(_service.setOffline("/api/v1/mail/", false));
        QCOMPARE(_client->get("/api/v1/mail/me", cookie).status, 200);
    }

    void controlsNeedTheFlag()
    {
        QProcess plain;
        QTemporaryDir dir;
        // Starts the service binary directly, outside LocalService, with only a free port and a
        // temporary data folder.
        plain.start(ZOLMAR_SERVICE_BINARY, {"--port", "0", "--data", dir.path()});
        QVERIFY(plain.waitForStarted());
        // Waits up to 20 s for the first line of output, polling in 100 ms steps.
        QTRY_VERIFY_WITH_TIMEOUT(plain.canReadLine() || (plain.waitForReadyRead(100) && plain.canReadLine()),
                                 20000);
        // The port is that first line, trimmed, minus its first five characters.
        const QByteArray port = plain.readLine().trimmed().mid(5);
        ServiceClient client("http://127.0.0.1:" + QString::fromLatin1(port));
        // Started this way, the service must not have the fault control path, while ordinary files
        // are still served.
        QCOMPARE(client.post("/__faults", {{"rules", QJsonArray()}}).status, 404);
        QCOMPARE(client.get("/static/kelo-apps.json").status, 200);
        // Terminated and awaited before the temporary folder is removed at the end of the scope.
        plain.terminate();
        QVERIFY(plain.waitForFinished());
    }

    void refusesRemoteAddressWithoutFlag()
    {
        QProcess remote;
        QTemporaryDir dir;
        // Asking to listen on all interfaces without --allow-remote must stop the service at once
        // with exit code 2, and stderr must name that option.
        remote.start(ZOLMAR_SERVICE_BINARY, {"--port", "0", "--listen", "0.0.0.0", "--data", dir.path()});
        QVERIFY(remote.waitForFinished(10000));
        QCOMPARE(remote.exitCode(), 2);
        QVERIFY(remote.readAllStandardError().contains("--allow-remote"));
    }
};

// QTest calls initTestCase, then each test with cleanup after it, under a QCoreApplication.
QTEST_GUILESS_MAIN(ServerSuite)
#include "tst_server_suite.moc"
