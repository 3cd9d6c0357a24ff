// The suite apps button and page in the real app against the local service over TLS (update
// packages are only offered over https): the connect card with and without shared details, the
// built-in catalogue and the service's registry, update rows, the button's badge and tooltip, empty
// sections, redraws on a registry applied and on a return to the foreground, tiles and the Update
// button.
#include "link/kelo_apps_page.h"
#include "link/kelo_link.h"
#include "link/kelo_registry.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "ui_driver.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

class TestKeloApps : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    LocalService _service;
    std::unique_ptr<QQuickView> _view;
    QList<QUrl> _opened;

    QQuickView &view() { return *_view; }
    static QString profileFile() { return keloProfileFile(); }

    KeloAppsPageState *page()
    {
        QQuickItem *item = ui::visibleItem(view(), QStringLiteral("keloAppsPage"));
        return item ? item->findChild<KeloAppsPageState *>() : nullptr;
    }

    // Opens the page from the top bar and waits until it has looked for updates.
    KeloAppsPageState *openPage()
    {
        if (!ui::click(view(), QStringLiteral("suiteAppsButton")) ||
            !ui::waitFor([this] { return page() && !page()->loading() && !page()->checking(); }))
            return nullptr;
        ui::settle(view());
        return page();
    }

    void closePage()
    {
        MailAppState::instance()->navigator()->popToRoot();
        QVERIFY(ui::waitFor([this] { return !page(); }));
    }

    // The objectNames of the visible items whose name starts with `prefix`.
    QStringList shown(const QString &prefix)
    {
        QList<QQuickItem *> all;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->objectName().startsWith(prefix))
                all.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(view().contentItem());
        QStringList names;
        for (QQuickItem *item : all)
            names.append(item->objectName().mid(prefix.size()));
        return names;
    }

    static QStringList sectionCounts(const KeloAppsPageState *state)
    {
        QStringList counts;
        for (const QVariant &section : state->sections()) {
            const QVariantMap map = section.toMap();
            counts.append(map.value("id").toString() + u' ' + map.value("count").toString());
        }
        return counts;
    }

public slots:
    void openUrl(const QUrl &url) { _opened.append(url); }

private slots:
    void initTestCase()
    {
        qputenv("ZOLMAR_CA_FILE", LocalService::caFile().toUtf8());
        QVERIFY(_service.startTls());
        // The app keeps its built-in catalogue until a row publishes the service's registry.
        QVERIFY(_service.setOffline(QStringLiteral("/static/kelo-apps.json"), true));
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
        QVERIFY(ui::signIn(view(), LocalService::Demo::user, LocalService::Demo::password));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("suiteAppsButton")));
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init() { QFile::remove(profileFile()); }
    void cleanup()
    {
        MailAppState::instance()->navigator()->popToRoot();
        MailAppState::instance()->navigator()->dismissNotice();
        QVERIFY(_service.clearFaults());
    }

    void suiteAppsPage_data()
    {
        QTest::addColumn<QByteArray>("profile"); // the shared file; empty: none
        QTest::addColumn<bool>("published");     // the service's registry, else the built-in catalogue
        QTest::addColumn<QStringList>("hidden"); // apps the registry leaves out
        QTest::addColumn<qint64>("offer");       // build offered for this app; 0: none
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QStringList>("written"); // the fields in the file after Connect; empty: disabled
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("subtitle"); // of the row "This app"
        QTest::addColumn<QString>("tip");

        const QStringList builtIn{"general 4", "social 3", "business 5", "occult 5", "vaastu 3"};
        const QString plainTip = QStringLiteral("ZOLMAR apps");
        QTest::newRow("nothing to share") << QByteArray() << false << QStringList() << 0ll << QStringList()
                                          << QStringList() << builtIn << "Up to date" << plainTip;
        QTest::newRow("blank value shown but not written, 20 of 21 listed")
            << QByteArray(R"({"name":"Asha Rao","dob":"   ","mobile":"","_by":"chat"})") << false
            << QStringList() << 0ll << QStringList{"Name: Asha Rao", "Date of birth:    "}
            << QStringList{"name"} << builtIn << "Up to date" << plainTip;
        QTest::newRow("one update offered")
            << QByteArray() << true << QStringList() << 491600ll << QStringList() << QStringList() << builtIn
            << "Released 08-12-2026"
            << "ZOLMAR apps · Update available";
        QTest::newRow("empty section hidden")
            << QByteArray() << true << QStringList{"chat", "photos", "videos", "news"} << 0ll << QStringList()
            << QStringList() << QStringList{"general 3", "business 5", "occult 5", "vaastu 3"} << "Up to date"
            << plainTip;
    }
    void suiteAppsPage()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, published);
        QFETCH(QStringList, hidden);
        QFETCH(qint64, offer);
        QFETCH(QStringList, chips);
        QFETCH(QStringList, written);
        QFETCH(QStringList, sections);
        QFETCH(QString, subtitle);
        QFETCH(QString, tip);

        if (!profile.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(profileFile()).absolutePath()));
            QFile file(profileFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(profile);
        }
        QVERIFY(_service.setOffline(QStringLiteral("/static/kelo-apps.json"), !published));
        QVERIFY(_service.hideApps(hidden));
        QVERIFY(_service.offerUpdate(offer));

        KeloAppsPageState *state = openPage();
        QVERIFY(state);
        QCOMPARE(state->chips(), chips);
        QCOMPARE(shown("profileChip").size(), chips.size());
        QCOMPARE(ui::visibleItem(view(), "nothingToShare") != nullptr, chips.isEmpty());
        QCOMPARE(ui::visibleItem(view(), "connectButton")->isEnabled(), !written.isEmpty());

        QCOMPARE(sectionCounts(state), sections);
        int tiles = 0;
        for (const QString &section : sections)
            tiles += section.section(u' ', 1).toInt();
        QCOMPARE(shown("appTile_").size(), tiles);
        QCOMPARE(shown("section_").size(), sections.size());

        QCOMPARE(shown("updateRow").size(), 1);
        QCOMPARE(ui::text(view(), "updateTitle"), QStringLiteral("This app"));
        QCOMPARE(ui::text(view(), "updateSubtitle"), subtitle);
        QCOMPARE(ui::visibleItem(view(), "updateButton") != nullptr, offer > 0);
        QCOMPARE(ui::visibleItem(view(), "upToDateMark") != nullptr, offer == 0);
        QCOMPARE(ui::visibleItem(view(), "allUpToDate") != nullptr, offer == 0);

        if (!written.isEmpty()) {
            QVERIFY(ui::click(view(), "connectButton"));
            QTRY_COMPARE(MailAppState::instance()->navigator()->noticeText(),
                         QStringLiteral("Connected — your other ZOLMAR apps now have these details."));
            QFile file(profileFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QStringList fields = QJsonDocument::fromJson(file.readAll()).object().keys();
            fields.removeAll("_at");
            fields.removeAll("_by");
            QCOMPARE(fields, written);
            MailAppState::instance()->navigator()->dismissNotice();
        }
        closePage();

        QVERIFY(ui::waitVisible(view(), "suiteAppsButton"));
        QCOMPARE(ui::visibleItem(view(), "suiteAppsButton")->property("tip").toString(), tip);
        QCOMPARE(ui::visibleItem(view(), "suiteAppsBadge") != nullptr, offer > 0);
        if (offer > 0)
            QCOMPARE(ui::text(view(), "suiteAppsBadgeText"), QStringLiteral("1"));
    }

    // A registry applied while the page is open redraws it; so does the look-up that a return to
    // the foreground starts, which fetches the service's registry again.
    void redrawsWhileOpen()
    {
        QVERIFY(_service.setOffline(QStringLiteral("/static/kelo-apps.json"), false));
        QVERIFY(_service.hideApps({}));
        QVERIFY(_service.offerUpdate(0));
        KeloAppsPageState *state = openPage();
        QVERIFY(state);
        QCOMPARE(shown("appTile_").size(), 20);

        QVERIFY(KeloLink::instance()->registry()->apply(
            R"({"apps":[{"id":"mail","section":"social"},{"id":"chat","name":"Chat","section":"social"},)"
            R"({"id":"notes","name":"Notes","section":"general"}]})"));
        QTRY_COMPARE(shown("appTile_"), (QStringList{"notes", "chat"}));
        QCOMPARE(sectionCounts(state), (QStringList{"general 1", "social 1"}));

        QWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!view().isActive());
        QVERIFY(_service.hideApps({"chat"}));
        view().requestActivate();
        QTRY_COMPARE(shown("appTile_").size(), 19);
        QVERIFY(!shown("appTile_").contains("chat"));
        QVERIFY(_service.hideApps({}));
        closePage();
    }

    // A tile opens the app's web version; the Update button starts the download of the offer, whose
    // failure is told.
    void tileAndUpdateButton()
    {
        QVERIFY(_service.offerUpdate(491600));
        QVERIFY(_service.setFault({{"path", "/static/updates/"}, {"status", 404}}));
        QVERIFY(openPage());
        _opened.clear();
        QVERIFY(ui::clickShown(view(), "appTile_chat"));
        QCOMPARE(_opened, QList<QUrl>{QUrl(_service.baseUrl() + "/static/chat/?do=home&from=mail")});

        QVERIFY(ui::clickShown(view(), "updateButton"));
        // A TLS request on a machine busy with the rest of the suite can take a while.
        QTRY_COMPARE_WITH_TIMEOUT(MailAppState::instance()->navigator()->noticeText(),
                                  QStringLiteral("Could not download — check your internet connection."),
                                  20000);
        QVERIFY(!KeloLink::instance()->updateRun()->shown());
        QVERIFY(_service.offerUpdate(0));
        closePage();
    }
};

QTEST_MAIN(TestKeloApps)
#include "tst_kelo_apps.moc"
