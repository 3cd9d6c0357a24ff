// The shared profile file, suite texts and the link's counters.
#include "i18n/i18n.h"
#include "link/kelo_link.h"
#include "link/kelo_registry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Values = QMap<QString, QString>;

class KeloLinkTest : public QObject
{
    Q_OBJECT
    QTemporaryDir _dir;

    QString profileAt(const QString &name) const { return _dir.filePath(name + "/ZOLMAR/profile.json"); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void share_data()
    {
        QTest::addColumn<Values>("values");
        QTest::addColumn<QByteArray>("fields");

        QTest::newRow("trimmed, blank dropped")
            << Values{{"name", "  Asha Rao "}, {"dob", "   "}, {"mobile", "98450 00000"}}
            << QByteArray(R"("name":"Asha Rao","mobile":"98450 00000",)");
        QTest::newRow("unknown keys not written")
            << Values{{"facing", "East"}, {"email", "a@b.test"}, {"_by", "chat"}}
            << QByteArray(R"("facing":"East",)");
        QTest::newRow("field order kept")
            << Values{{"facing", "N"},     {"bearing", "12"},          {"plot_b", "30"}, {"plot_l", "40"},
                      {"vehicle", "KA01"}, {"business", "Rao Stores"}, {"name", "A"}}
            << QByteArray(
                   R"("name":"A","business":"Rao Stores","vehicle":"KA01","plot_l":"40","plot_b":"30",)"
                   R"("bearing":"12","facing":"N",)");
        QTest::newRow("nothing to share") << Values{} << QByteArray();
    }
    void share()
    {
        QFETCH(Values, values);
        QFETCH(QByteArray, fields);
        const QString file = profileAt(QTest::currentDataTag());
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(shareKeloProfile(values, builtInKeloApps(), file), 20);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        const QRegularExpression shape(QStringLiteral("^\\{%1\"_at\":\"(\\d+)\",\"_by\":\"mail\"\\}$")
                                           .arg(QRegularExpression::escape(QString::fromUtf8(fields))));
        const QRegularExpressionMatch match = shape.match(QString::fromUtf8(text));
        QVERIFY2(match.hasMatch(), text.constData());
        QVERIFY(match.captured(1).toLongLong() >= before);
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{"profile.json"});
    }

    void shareCountsOtherApps()
    {
        KeloRegistry registry(QStringLiteral("https://mail.zolmar.test"), nullptr, nullptr);
        QVERIFY(registry.apply(R"({"apps":[{"id":"mail"},{"id":"chat"}]})"));
        QCOMPARE(shareKeloProfile({{"name", "A"}}, registry.apps(), profileAt("two")), 1);
        // A file that cannot be written counts nobody.
        write(_dir.filePath("blocked/ZOLMAR"), "a file where the folder should be");
        QCOMPARE(shareKeloProfile({{"name", "A"}}, builtInKeloApps(), profileAt("blocked")), 0);
        // Without a per-user folder nothing is written, and the others still count.
        QCOMPARE(shareKeloProfile({{"name", "A"}}, builtInKeloApps(), QString()), 20);
    }

    void shareReplacesAtomically()
    {
        const QString file = profileAt("replace");
        write(file, R"({"name":"Old","_by":"chat"})");
        QCOMPARE(shareKeloProfile({{"name", "New"}}, builtInKeloApps(), file), 20);
        QCOMPARE(loadKeloProfile(file).value("name"), QStringLiteral("New"));
        QCOMPARE(loadKeloProfile(file).value("_by"), QStringLiteral("mail"));
        QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"profile.json"});
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Values>("profile");
        QTest::newRow("numbers as text, other keys kept")
            << QByteArray(R"({"name":"Asha","plot_l":40,"bearing":12.5,"pet":"cat","_at":"1","_by":"chat"})")
            << Values{{"name", "Asha"}, {"plot_l", "40"}, {"bearing", "12.5"},
                      {"pet", "cat"},   {"_at", "1"},     {"_by", "chat"}};
        QTest::newRow("array") << QByteArray(R"(["name","Asha"])") << Values{};
        QTest::newRow("broken JSON") << QByteArray("{\"name\":\"As") << Values{};
        QTest::newRow("empty file") << QByteArray() << Values{};
    }
    void load()
    {
        QFETCH(QByteArray, text);
        QFETCH(Values, profile);
        const QString file = profileAt(QStringLiteral("load-") + QTest::currentDataTag());
        write(file, text);
        QCOMPARE(loadKeloProfile(file), profile);
    }

    void loadMissing()
    {
        QCOMPARE(loadKeloProfile(profileAt("nobody")), Values{});
        QCOMPARE(loadKeloProfile(QString()), Values{});
    }

    void profilePlace()
    {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("XDG_DATA_HOME", _dir.filePath("xdg").toUtf8());
        QCOMPARE(keloProfileFile(), _dir.filePath("xdg/ZOLMAR/profile.json"));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hi, first column") << "hi"
                                          << "Restart now" << QStringLiteral("अभी रीस्टार्ट करें");
        QTest::newRow("ne, last column") << "ne"
                                         << "Updates" << QStringLiteral("अपडेटहरू");
        QTest::newRow("en") << "en"
                            << "Restart now"
                            << "Restart now";
        QTest::newRow("no row falls back to t()") << "hi"
                                                  << "Mail" << QStringLiteral("मेल");
        // The table has no Sanskrit column: the catalogue's text is shown.
        QTest::newRow("language outside the twelve") << "sa"
                                                     << "Updates" << QStringLiteral("नवीकरणानि");
    }
    void texts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        initI18n(nullptr);
        setLang(lang);
        QCOMPARE(rt(text), shown);
        setLang("en");
    }

    void tableIsComplete()
    {
        QCOMPARE(keloLinkLanguages().size(), 12);
        for (auto it = keloLinkTexts().begin(); it != keloLinkTexts().end(); ++it) {
            QVERIFY2(it.value().size() == 12, qPrintable(it.key()));
            for (const QString &translation : it.value())
                QVERIFY2(!translation.trimmed().isEmpty() && translation != it.key(), qPrintable(it.key()));
        }
        for (const QString &label : keloFieldLabels())
            QVERIFY2(keloLinkTexts().contains(label), qPrintable(label));
        for (const KeloSection &section : keloSections()) {
            QVERIFY2(keloLinkTexts().contains(section.title), qPrintable(section.title));
            QVERIFY2(keloLinkTexts().contains(section.about), qPrintable(section.about));
        }
        for (const KeloApp &app : builtInKeloApps())
            QVERIFY2(keloLinkTexts().contains(app.about), qPrintable(app.about));
    }

    void fieldNamesAndAbout()
    {
        initI18n(nullptr);
        setLang("hi");
        QCOMPARE(keloFieldName("dob"), QStringLiteral("जन्म तिथि"));
        QCOMPARE(keloFieldName("pet"), QStringLiteral("pet"));
        KeloApp app = builtInKeloApps().at(1);
        QCOMPARE(keloAbout(app), keloLinkTexts().value(app.about).at(0));
        app.aboutT.insert("hi", QStringLiteral("अपना अनुवाद"));
        QCOMPARE(keloAbout(app), QStringLiteral("अपना अनुवाद"));
        app.aboutT.insert("hi", QString());
        QCOMPARE(keloAbout(app), keloLinkTexts().value(app.about).at(0));
        setLang("en");
    }
};

QTEST_GUILESS_MAIN(KeloLinkTest)
#include "tst_kelo_link.moc"
