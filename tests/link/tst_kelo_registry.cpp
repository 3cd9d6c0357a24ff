// The suite's app list: the registry's reading rules, the once-per-run fetch, the saved copy for the
// next start, and the plain client that never carries a cookie.
#include "link/kelo_apps.h"
#include "link/kelo_http.h"
#include "link/kelo_registry.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "settle.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

// Each test function gets its own prefs file, recording server and registry from init, while the
// temporary folder lives for the whole run, so files of earlier functions stay beside the new
// ones.
class KeloRegistryTest : public QObject
{
    Q_OBJECT
    QTemporaryDir _dir;
    std::unique_ptr<Prefs> _prefs;
    std::unique_ptr<RecordingServer> _server;
    // The registry keeps the raw pointer from _prefs.get(), so it is declared last: members are
    // destroyed in reverse order, so it goes before the prefs and server it uses.
    std::unique_ptr<KeloRegistry> _registry;

    // Wraps a JSON array text as the registry's object, e.g. [1] becomes {"apps":[1]}.
    static QByteArray registryOf(const QByteArray &apps) { return "{\"apps\":" + apps + "}"; }

    // Keeps the list's order, so comparing ids also checks the order the registry gives.
    static QStringList ids(const QList<KeloApp> &apps)
    {
        QStringList list;
        for (const KeloApp &app : apps)
            list.append(app.id);
        return list;
    }

private slots:
    void init()
    {
        // The file name carries the current test function, so every function starts with no saved
        // registry.
        _prefs = std::make_unique<Prefs>(
            _dir.filePath(QStringLiteral("prefs-%1.sqlite").arg(QTest::currentTestFunction())));
        _server = std::make_unique<RecordingServer>();
        _registry = std::make_unique<KeloRegistry>(_server->baseUrl(), _prefs.get(), keloHttp());
    }

    void apply_data()
    {
        // Rejected rows expect the built-in ids and empty sections and web addresses, so the
        // per-index loop in apply checks nothing for them.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("webUrls");

        const QStringList builtIn = ids(builtInKeloApps());
        // A list of a single app is refused outright, although the entry itself is well formed.
        QTest::newRow("one app rejected") << registryOf(R"([{"id":"chat","name":"Chat"}])") << false
                                          << builtIn << QStringList() << QStringList();
        // A missing or unknown section falls back, to social for chat and general for a new id; a
        // web value replaces the id in the static path; mail, absent from the list, is appended
        // last.
        QTest::newRow("two accepted, mail appended, section fallbacks, web fallback")
            << registryOf(R"([{"id":"chat","name":"Chat","section":"nowhere","web":"talk"},)"
                          R"({"id":"newapp","name":"New"}])")
            << true << QStringList{"chat", "newapp", "mail"} << QStringList{"social", "general", "social"}
            << QStringList{"/static/talk/", "/static/newapp/", "/static/mail/"};
        // When mail is listed it stays at its own position with the section the registry gives,
        // instead of being appended.
        QTest::newRow("own entry kept where it is")
            << registryOf(R"([{"id":"mail","name":"Mail","section":"business"},{"id":"x","name":"X",)"
                          R"("section":"vaastu","windows":{"build":1}}])")
            << true << QStringList{"mail", "x"} << QStringList{"business", "vaastu"}
            << QStringList{"/static/mail/", "/static/x/"};
        // One bad entry refuses the whole registry: about_t must be an object.
        QTest::newRow("about_t array rejects all")
            << registryOf(R"([{"id":"a","name":"A"},{"id":"b","name":"B","about_t":["x"]}])") << false
            << builtIn << QStringList() << QStringList();
        QTest::newRow("windows not an object")
            << registryOf(R"([{"id":"a","name":"A"},{"id":"b","name":"B","windows":"soon"}])") << false
            << builtIn << QStringList() << QStringList();
        QTest::newRow("element not an object") << registryOf(R"([{"id":"a","name":"A"},"b"])") << false
                                               << builtIn << QStringList() << QStringList();
        QTest::newRow("apps not a list")
            << QByteArray(R"({"apps":{"a":{}}})") << false << builtIn << QStringList() << QStringList();
        QTest::newRow("not JSON") << QByteArray("<html>") << false << builtIn << QStringList()
                                  << QStringList();
    }
    // version is 1 after the one accepted apply since init and stays 0 after a refusal; each web
    // address is the server's base address plus the expected path.
    void apply()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, webUrls);

        QCOMPARE(_registry->apply(QString::fromUtf8(text)), accepted);
        QCOMPARE(_registry->version(), accepted ? 1 : 0);
        QCOMPARE(this->ids(_registry->apps()), ids);
        for (qsizetype i = 0; i < sections.size(); ++i) {
            QCOMPARE(_registry->apps().at(i).section, sections.at(i));
            QCOMPARE(_registry->apps().at(i).webUrl(_server->baseUrl()), _server->baseUrl() + webUrls.at(i));
        }
    }

    // Values that are not text become text: the id 7 gives "7", a missing name "null", a null
    // emoji the empty string and the about_t number 3 gives "3". Neither entry has a name, yet the
    // registry is accepted.
    void textForms()
    {
        QVERIFY(_registry->apply(QStringLiteral(
            R"({"apps":[{"id":7,"about_t":{"hi":"नमस्ते","ta":3}},{"id":"b","emoji":null,"android":{}}]})")));
        const KeloApp first = _registry->apps().at(0);
        QCOMPARE(first.id, QStringLiteral("7"));
        QCOMPARE(first.name, QStringLiteral("null"));
        QCOMPARE(first.emoji, QString());
        QCOMPARE(first.aboutT.value("hi"), QStringLiteral("नमस्ते"));
        QCOMPARE(first.aboutT.value("ta"), QStringLiteral("3"));
        // A missing windows key leaves the optional empty, while the empty android object still
        // counts as present.
        QVERIFY(!first.windows);
        QVERIFY(_registry->apps().at(1).android.has_value());
    }

    void emptyListIgnored()
    {
        // An empty list is not taken: the 21 built-in apps stay and mail can still be looked up.
        _registry->setApps({});
        QCOMPARE(_registry->apps().size(), 21);
        QVERIFY(_registry->appById("mail"));
    }

    // The input is reversed and loses its business apps, yet sections come out in the fixed order
    // general, social, occult, vaastu; the emptied section is skipped rather than listed, and the
    // count shows no app is lost or repeated.
    void bySection()
    {
        QList<KeloApp> apps = builtInKeloApps();
        std::reverse(apps.begin(), apps.end());
        apps.removeIf([](const KeloApp &app) { return app.section == u"business"; });
        QStringList order;
        int count = 0;
        for (const auto &[section, members] : keloBySection(apps)) {
            order.append(section.id);
            QVERIFY(!members.isEmpty());
            count += int(members.size());
            for (const KeloApp &app : members)
                QCOMPARE(app.section, section.id);
        }
        QCOMPARE(order, (QStringList{"general", "social", "occult", "vaastu"}));
        QCOMPARE(count, int(apps.size()));
    }

    // A failed fetch is not repeated in the run unless forced; a good one is kept for the next start.
    void fetchOncePerRun()
    {
        _server->answer("GET", "/static/kelo-apps.json", 503, "down");
        // Minutes since the epoch, taken before the fetch; the request's t parameter must equal
        // this or the next value, allowing for the minute turning over during the fetch.
        const qint64 minutes = QDateTime::currentMSecsSinceEpoch() / 60000;
        // Two refreshes started back to back both fail, yet the server records one request, so
        // they share one fetch.
        auto first = settle(_registry->refresh());
        auto second = settle(_registry->refresh());
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value, false);
        QCOMPARE(second->value, false);
        QCOMPARE(_server->requests().size(), 1);
        const QString t = _server->last().query.value(0).second;
        QCOMPARE(_server->last().query.value(0).first, QStringLiteral("t"));
        QVERIFY(t.toLongLong() - minutes <= 1 && t.toLongLong() >= minutes);

        // After a failure in this run a plain refresh answers false without asking the server
        // again.
        auto third = settle(_registry->refresh());
        QTRY_VERIFY(third->done);
        QCOMPARE(third->value, false);
        QCOMPARE(_server->requests().size(), 1);

        const QByteArray good = registryOf(R"([{"id":"chat","name":"Chat"},{"id":"notes","name":"Notes"}])");
        _server->answer("GET", "/static/kelo-apps.json", 200, good);
        // Forcing fetches despite the earlier failure; the good answer is stored verbatim under
        // kelo.registry for the next start.
        auto forced = settle(_registry->refresh(true));
        QTRY_VERIFY(forced->done);
        QCOMPARE(forced->value, true);
        QCOMPARE(_server->requests().size(), 2);
        QCOMPARE(ids(_registry->apps()), (QStringList{"chat", "notes", "mail"}));
        QCOMPARE(_prefs->get("kelo.registry"), QString::fromUtf8(good));

        // The next start applies the saved registry before anything is fetched, and fetches once.
        _server->answer("GET", "/static/kelo-apps.json", 503, "down");
        // A second registry on the same prefs stands for the next start of the program.
        KeloRegistry next(_server->baseUrl(), _prefs.get(), keloHttp());
        bool afterLoad = false;
        next.setAfterLoad([&afterLoad] { afterLoad = true; });
        auto loaded = settle(next.ensure());
        auto again = settle(next.ensure());
        QTRY_VERIFY(loaded->done && again->done);
        QVERIFY(afterLoad);
        QCOMPARE(next.version(), 1);
        QCOMPARE(ids(next.apps()), (QStringList{"chat", "notes", "mail"}));
        // The one fetch of this start may land after ensure settles, hence the retrying wait until
        // the count reaches 3.
        QTRY_COMPARE(_server->requests().size(), 3);
        // A failed fetch keeps the saved list.
        auto refreshed = settle(next.refresh());
        QTRY_VERIFY(refreshed->done);
        QCOMPARE(refreshed->value, false);
        QCOMPARE(next.apps().size(), 3);
    }

    void brokenSavedRegistryIgnored()
    {
        // Numbers in place of app objects make the saved text invalid; with the fetch failing too,
        // version stays 0 and the 21 built-in apps remain.
        _prefs->set("kelo.registry", "{\"apps\": [1, 2]}");
        _server->answer("GET", "/static/kelo-apps.json", 404, "");
        auto loaded = settle(_registry->ensure());
        QTRY_VERIFY(loaded->done);
        QCOMPARE(_registry->version(), 0);
        QCOMPARE(_registry->apps().size(), 21);
    }

    // The service may set cookies on these answers; they are neither kept nor sent back.
    void noCookieEver()
    {
        // Two forced refreshes and one direct keloGet through the shared client all receive the
        // cookie; none of the three recorded requests may send a Cookie header, so neither the
        // registry nor the client keeps it.
        _server->answer("GET", "/static/kelo-apps.json",
                        CannedAnswer{200,
                                     registryOf(R"([{"id":"a"},{"id":"b"}])"),
                                     {{"Set-Cookie", "kelo_session=secret; Path=/"}}});
        for (int i = 0; i < 2; ++i) {
            auto fetched = settle(_registry->refresh(true));
            QTRY_VERIFY(fetched->done);
            QCOMPARE(fetched->value, true);
        }
        auto answer = settle(keloGet(keloHttp(), QUrl(_server->baseUrl() + "/static/kelo-apps.json"), 5000));
        QTRY_VERIFY(answer->done);
        QCOMPARE(_server->requests().size(), 3);
        for (const RecordedRequest &request : _server->requests())
            QVERIFY(!request.hasHeader("Cookie"));
    }
};

QTEST_GUILESS_MAIN(KeloRegistryTest)
#include "tst_kelo_registry.moc"
