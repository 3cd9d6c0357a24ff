// Content files: which versions are fetched, the checks a body must pass before it is stored, where it
// may be stored, and one refresh per run.
#include "link/kelo_apps.h"
#include "link/kelo_content.h"
#include "link/kelo_http.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "settle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Bodies = QMap<QString, QByteArray>;

class KeloContentTest : public QObject
{
    Q_OBJECT

    static QJsonObject file(const QString &path, qint64 v, qint64 bytes, std::optional<qint64> minBuild = {})
    {
        QJsonObject object{{"path", path}, {"v", v}, {"bytes", bytes}};
        if (minBuild)
            object.insert("min_build", *minBuild);
        return object;
    }

private slots:
    void toFetch_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QJsonObject>("versions");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("v equal to this build")
            << QJsonObject{{"files", QJsonObject{{"a.json", file("a", appBuild, 1)}}}} << QJsonObject()
            << QStringList();
        QTest::newRow("v one above") << QJsonObject{{"files",
                                                     QJsonObject{{"a.json", file("a", appBuild + 1, 1)}}}}
                                     << QJsonObject() << QStringList{"a.json"};
        QTest::newRow("min_build above this build")
            << QJsonObject{{"files", QJsonObject{{"a.json", file("a", appBuild + 9, 1, appBuild + 1)}}}}
            << QJsonObject() << QStringList();
        QTest::newRow("min_build equal to this build")
            << QJsonObject{{"files", QJsonObject{{"a.json", file("a", appBuild + 9, 1, appBuild)}}}}
            << QJsonObject() << QStringList{"a.json"};
        QTest::newRow("same version held")
            << QJsonObject{{"files", QJsonObject{{"a.json", file("a", appBuild + 5, 1)}}}}
            << QJsonObject{{"a.json", appBuild + 5}} << QStringList();
        QTest::newRow("newer than held")
            << QJsonObject{{"files", QJsonObject{{"a.json", file("a", appBuild + 6, 1)}}}}
            << QJsonObject{{"a.json", appBuild + 5}} << QStringList{"a.json"};
        QTest::newRow("files as array") << QJsonObject{{"files", QJsonArray{file("a", appBuild + 1, 1)}}}
                                        << QJsonObject() << QStringList();
        QTest::newRow("entry not an object")
            << QJsonObject{{"files", QJsonObject{{"a.json", 3}, {"b.json", file("b", appBuild + 1, 1)}}}}
            << QJsonObject() << QStringList{"b.json"};
    }
    void toFetch()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(QJsonObject, versions);
        QFETCH(QStringList, names);
        QCOMPARE(keloContentToFetch(manifest, versions), names);
    }

    void refresh_data()
    {
        QTest::addColumn<QJsonObject>("files");
        QTest::addColumn<Bodies>("bodies");
        QTest::addColumn<QStringList>("stored");

        const QByteArray json = R"({"tips":["Star what matters"]})";
        const qint64 v = appBuild + 10;
        QTest::newRow("stored under its name")
            << QJsonObject{{"templates/replies.json", file("files/r.json", v, json.size())}}
            << Bodies{{"/files/r.json", json}} << QStringList{"templates/replies.json"};
        QTest::newRow("one byte short") << QJsonObject{{"a.json", file("files/a.json", v, json.size() + 1)}}
                                        << Bodies{{"/files/a.json", json}} << QStringList();
        QTest::newRow("not JSON") << QJsonObject{{"a.json", file("files/a.json", v, 11)}}
                                  << Bodies{{"/files/a.json", "hello world"}} << QStringList();
        QTest::newRow("not UTF-8") << QJsonObject{{"a.json", file("files/a.json", v, 6)}}
                                   << Bodies{{"/files/a.json", "\"\xff\xfe\"  "}} << QStringList();
        QTest::newRow("missing file, the next one still fetched")
            << QJsonObject{{"a.json", file("files/gone.json", v, 2)}, {"b.json", file("files/b.json", v, 2)}}
            << Bodies{{"/files/b.json", "{}"}} << QStringList{"b.json"};
        QTest::newRow("names that leave the folder")
            << QJsonObject{{"../escape.json", file("files/a.json", v, 2)},
                           {"sub/../../escape.json", file("files/a.json", v, 2)},
                           {"/tmp/escape.json", file("files/a.json", v, 2)}}
            << Bodies{{"/files/a.json", "{}"}} << QStringList();
    }
    void refresh()
    {
        QFETCH(QJsonObject, files);
        QFETCH(Bodies, bodies);
        QFETCH(QStringList, stored);

        QTemporaryDir home;
        const QString dir = home.filePath("data/kelo_content");
        Prefs prefs(home.filePath("prefs.sqlite"));
        RecordingServer server;
        const QString base = QStringLiteral("/static/app-content/mail");
        server.answer("GET", base + "/manifest.json", 200,
                      QJsonDocument(QJsonObject{{"files", files}}).toJson());
        for (auto it = bodies.begin(); it != bodies.end(); ++it)
            server.answer("GET", base + it.key(), 200, it.value());
        KeloContent content(server.baseUrl(), &prefs, keloHttp(), dir);
        QSignalSpy version(&content, &KeloContent::versionChanged);

        auto first = settle(content.refresh());
        auto second = settle(content.refresh());
        QTRY_VERIFY(first->done && second->done);
        QCOMPARE(first->value, int(stored.size()));
        QCOMPARE(second->value, int(stored.size()));
        QCOMPARE(content.version(), stored.isEmpty() ? 0 : 1);
        QCOMPARE(version.size(), stored.isEmpty() ? 0 : 1);

        const auto manifests =
            std::count_if(server.requests().begin(), server.requests().end(),
                          [](const RecordedRequest &r) { return r.path.endsWith("manifest.json"); });
        QCOMPARE(manifests, 1);
        QCOMPARE(server.requests().constFirst().query.value(0).first, QStringLiteral("t"));

        const QJsonObject versions =
            QJsonDocument::fromJson(prefs.get("kelo.content.versions").value_or("{}").toUtf8()).object();
        QCOMPARE(versions.keys(), stored);
        for (const QString &name : stored) {
            QFile kept(QDir(dir).filePath(name));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(),
                     bodies.value("/" + files.value(name).toObject().value("path").toString()));
            QCOMPARE(versions.value(name).toInteger(), files.value(name).toObject().value("v").toInteger());
            QVERIFY(!QFile::exists(kept.fileName() + ".part"));
        }
        QVERIFY(!QFile::exists(home.filePath("data/escape.json")));
        QVERIFY(!QFile::exists(home.filePath("escape.json")));
        QVERIFY(!QFile::exists("/tmp/escape.json"));
        if (stored.isEmpty())
            QVERIFY(QDir(dir).isEmpty());
    }

    // A held copy is replaced by a newer one, and a held copy is kept when the newer one is broken.
    void replacesOnlyWithGoodCopies()
    {
        QTemporaryDir home;
        const QString dir = home.filePath("kelo_content");
        QDir().mkpath(dir);
        Prefs prefs(home.filePath("prefs.sqlite"));
        prefs.set("kelo.content.versions", QStringLiteral(R"({"a.json":%1,"b.json":%1})").arg(appBuild + 1));
        for (const char *name : {"a.json", "b.json"}) {
            QFile old(QDir(dir).filePath(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("{\"old\":true}");
        }
        RecordingServer server;
        const QString base = QStringLiteral("/static/app-content/mail");
        server.answer(
            "GET", base + "/manifest.json", 200,
            QJsonDocument(QJsonObject{{"files", QJsonObject{{"a.json", file("a", appBuild + 2, 2)},
                                                            {"b.json", file("b", appBuild + 2, 3)}}}})
                .toJson());
        server.answer("GET", base + "/a", 200, "{}");
        server.answer("GET", base + "/b", 200, "{x}");
        KeloContent content(server.baseUrl(), &prefs, keloHttp(), dir);
        auto done = settle(content.refresh());
        QTRY_VERIFY(done->done);
        QCOMPARE(done->value, 1);
        QFile a(QDir(dir).filePath("a.json")), b(QDir(dir).filePath("b.json"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), QByteArray("{}"));
        QCOMPARE(b.readAll(), QByteArray("{\"old\":true}"));
        const QJsonObject versions =
            QJsonDocument::fromJson(prefs.get("kelo.content.versions")->toUtf8()).object();
        QCOMPARE(versions.value("a.json").toInteger(), appBuild + 2);
        QCOMPARE(versions.value("b.json").toInteger(), appBuild + 1);
    }

    void unreachableServiceYieldsNothing()
    {
        QTemporaryDir home;
        Prefs prefs(home.filePath("prefs.sqlite"));
        quint16 port = 0;
        {
            RecordingServer gone;
            port = gone.port();
        }
        KeloContent content(QStringLiteral("http://127.0.0.1:%1").arg(port), &prefs, keloHttp(),
                            home.filePath("kelo_content"));
        auto done = settle(content.refresh());
        QTRY_VERIFY(done->done);
        QCOMPARE(done->value, 0);
        QVERIFY(!done->error);
    }
};

QTEST_GUILESS_MAIN(KeloContentTest)
#include "tst_kelo_content.moc"
