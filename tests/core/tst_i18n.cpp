/*
 * Tests the translation layer: the language list and badges, the lookup t, and the current
 * language held by appLang and saved through Prefs. init gives each test a fresh temporary
 * directory and Prefs, and initI18n reads the saved language from them. cleanup detaches the Prefs
 * with a second initI18n before destroying them. Broken or partial catalogues are written into the
 * directory to show that lookups then fall back to the English key.
 */
#include "i18n/i18n.h"
#include "platform/prefs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString shipped = QStringLiteral(":/assets/i18n.json");

} // namespace

class TestI18n : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace replaces the previous directory, so no saved language survives from one test to
        // the next.
        QVERIFY(_dir.emplace().isValid());
        _prefs.emplace(_dir->filePath("prefs.sqlite"));
        appLang().setValue("en");
        initI18n(&*_prefs, shipped);
    }

    void cleanup()
    {
        // Replaces the Prefs pointer handed over in init while it is still valid, before reset
        // destroys the object.
        initI18n(nullptr, shipped);
        appLang().setValue("en");
        _prefs.reset();
    }

    void languageTable()
    {
        const auto &names = languageNames();
        // Seventeen languages, with en first and doi last. Every code needs a badge, and codes
        // outside the list, the empty one included, are unsupported.
        QCOMPARE(names.size(), 17);
        QCOMPARE(names.first(), qMakePair(QString("en"), QString("English")));
        QCOMPARE(names.at(1), qMakePair(QString("hi"), QString("हिंदी")));
        QCOMPARE(names.last(), qMakePair(QString("doi"), QString("डोगरी")));
        for (const auto &[code, name] : names)
            QVERIFY2(languageBadges().contains(code), qPrintable(code));
        QVERIFY(!isSupportedLang("fr"));
        QVERIFY(!isSupportedLang(""));
    }

    // Four broken catalogues times three languages make twelve rows. In entry.json the Tamil table
    // is valid, yet Tamil still shows English, so one bad entry discards the whole file. Badges
    // stay available without any catalogue.
    void withoutCatalogueEveryLanguageShowsEnglish_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("badge");
        const QList<QPair<QString, QString>> broken{
            {"missing", "does-not-exist.json"},
            {"invalid JSON", "invalid.json"},
            {"top level is a list", "list.json"},
            {"a language entry is not an object", "entry.json"},
        };
        for (const auto &[why, file] : broken) {
            QTest::addRow("%s, hi", qPrintable(why)) << file << "hi"
                                                     << "हिं";
            QTest::addRow("%s, ta", qPrintable(why)) << file << "ta"
                                                     << "தமி";
            QTest::addRow("%s, doi", qPrintable(why)) << file << "doi"
                                                      << "डो";
        }
    }

    void withoutCatalogueEveryLanguageShowsEnglish()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, code);
        QFETCH(QString, badge);
        // The files are rewritten for every row; the missing row points at a name that is never
        // written.
        writeFile("invalid.json", "{\"hi\": {\"Mail\": ");
        writeFile("list.json", "[{\"hi\": {\"Mail\": \"मेल\"}}]");
        writeFile("entry.json", "{\"ta\": {\"Mail\": \"மின்னஞ்சல்\"}, \"hi\": \"मेल\"}");
        initI18n(&*_prefs, _dir->filePath(catalog));

        setLang(code);
        QCOMPARE(appLang().value(), code);
        QCOMPARE(t("Mail"), QString("Mail"));
        QCOMPARE(t("Inbox"), QString("Inbox"));
        QCOMPARE(languageBadges().value(code), badge);
    }

    void savedLanguageIsRestored_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("expected");
        QTest::newRow("supported") << "ta"
                                   << "ta";
        QTest::newRow("unsupported") << "fr"
                                     << "en";
        QTest::newRow("empty") << ""
                               << "en";
    }

    void savedLanguageIsRestored()
    {
        QFETCH(QString, saved);
        QFETCH(QString, expected);
        // The choice is saved before initI18n reads it; an unsupported or empty value restores
        // English.
        QVERIFY(_prefs->set("app_lang", saved));
        initI18n(&*_prefs, shipped);
        QCOMPARE(appLang().value(), expected);
    }

    void unsupportedChoiceSetsAndSavesEnglish()
    {
        setLang("hi");
        QCOMPARE(_prefs->get("app_lang"), QString("hi"));
        // An unsupported code is not kept: English becomes current and replaces the saved Hindi.
        setLang("fr");
        QCOMPARE(appLang().value(), QString("en"));
        QCOMPARE(_prefs->get("app_lang"), QString("en"));
        QCOMPARE(t("Mail"), QString("Mail"));
    }

    void emptyTextStaysEmptyInEveryLanguage()
    {
        for (const auto &[code, name] : languageNames()) {
            setLang(code);
            QVERIFY2(t("").isEmpty(), qPrintable(code));
        }
    }

    void languageMissingFromCatalogueShowsEnglish()
    {
        writeFile("tamil-only.json", "{\"ta\": {\"Mail\": \"மின்னஞ்சல்\"}}");
        initI18n(&*_prefs, _dir->filePath("tamil-only.json"));
        setLang("hi");
        QCOMPARE(t("Mail"), QString("Mail"));
        setLang("ta");
        QCOMPARE(t("Mail"), QString("மின்னஞ்சல்"));
        QCOMPARE(t("Inbox"), QString("Inbox"));
    }

    // A signal comes only when the current value changes. Repeating hi is silent, fr counts
    // because it turns hi into en, and the following en is silent.
    void onlyARealChangeNotifies()
    {
        QSignalSpy spy(&appLang(), &AppLang::changed);
        setLang("hi");
        QCOMPARE(spy.count(), 1);
        setLang("hi");
        QCOMPARE(spy.count(), 1);
        setLang("fr");
        QCOMPARE(spy.count(), 2);
        setLang("en");
        QCOMPARE(spy.count(), 2);
    }

    void lookupIsExact()
    {
        setLang("hi");
        QCOMPARE(t("Mail"), QString("मेल"));
        QCOMPARE(t("mail"), QString("mail"));
        QCOMPARE(t(" Mail"), QString(" Mail"));
        QCOMPARE(t("Something the catalogue does not know"),
                 QString("Something the catalogue does not know"));
    }

    // Every language carries every text the Hindi table has, so no screen falls
    // back to English in one language only.
    void shippedCatalogueCoversEveryLanguage()
    {
        QFile file(shipped);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject catalog = QJsonDocument::fromJson(file.readAll()).object();
        // The Hindi keys are the reference set. The two contains checks stop a file that loads as
        // an empty object from passing with nothing to compare.
        const QStringList hindiKeys = catalog.value("hi").toObject().keys();
        QVERIFY(hindiKeys.contains("Could not reach ZOLMAR — check your internet connection."));
        QVERIFY(hindiKeys.contains("Mar"));
        for (const auto &[code, name] : languageNames()) {
            if (code == "en")
                continue;
            QVERIFY2(catalog.value(code).isObject(), qPrintable(code));
            const QJsonObject table = catalog.value(code).toObject();
            // QJsonObject::keys returns sorted keys, so equal lists mean the same key set.
            QCOMPARE(table.keys(), hindiKeys);
            for (auto it = table.begin(); it != table.end(); ++it)
                QVERIFY2(!it.value().toString().isEmpty(), qPrintable(code + ": " + it.key()));
        }
        // Sixteen tables, one for each language except English, whose texts are the keys
        // themselves.
        QCOMPARE(catalog.size(), 16);
    }

private:
    // A QVERIFY failure here returns from this helper only, but it is still recorded against the
    // calling test.
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(_dir->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Held in optionals so that init can create them and cleanup can destroy them for every test.
    std::optional<QTemporaryDir> _dir;
    std::optional<Prefs> _prefs;
};

QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
