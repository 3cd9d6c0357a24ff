#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void acceptableOrigin_data();
    void acceptableOrigin();
    void resolve_data();
    void resolve();
    void refusedValueIsNamedWithoutCredentials_data();
    void refusedValueIsNamedWithoutCredentials();
    void currentReadsFileAndEnvironment();
};

void TestSettings::acceptableOrigin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://mail.zolmar.app" << true;
    QTest::newRow("https with port") << "https://mail.example.org:8443" << true;
    QTest::newRow("http remote") << "http://mail.zolmar.app" << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080" << true;
    QTest::newRow("http 127.8.9.10") << "http://127.8.9.10" << true;
    QTest::newRow("http ::1") << "http://[::1]:8080" << true;
    QTest::newRow("http localhost") << "http://LocalHost:9000" << true;
    QTest::newRow("http localhost look-alike") << "http://localhost.example.org" << false;
    QTest::newRow("http 128.0.0.1") << "http://128.0.0.1" << false;
    QTest::newRow("ftp") << "ftp://mail.zolmar.app" << false;
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("not a url") << "mail.zolmar.app" << false;
}

void TestSettings::acceptableOrigin()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(Settings::acceptableOrigin(url), accepted);
}

void TestSettings::resolve_data()
{
    QTest::addColumn<QStringList>("layers"); // file baseUrl, file domain, env baseUrl, env domain
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<QString>("mailDomain");
    QTest::addColumn<QString>("refusedIn"); // "file", "ZOLMAR_BASE_URL" or empty
    QTest::newRow("defaults") << QStringList{"", "", "", ""} << "https://mail.zolmar.app"
                              << "zolmar.app" << QString();
    QTest::newRow("file") << QStringList{"https://file.example/", "file.example", "", ""}
                          << "https://file.example"
                          << "file.example" << QString();
    QTest::newRow("environment wins")
        << QStringList{"https://file.example", "file.example", "https://env.example//", " env.example "}
        << "https://env.example"
        << "env.example" << QString();
    // A refused address never falls back to another one the user did not choose.
    QTest::newRow("refused environment leaves no address")
        << QStringList{"https://file.example", "", "http://env.example", ""} << QString() << "zolmar.app"
        << "ZOLMAR_BASE_URL";
    QTest::newRow("refused file leaves no address")
        << QStringList{"http://file.example", "", "", ""} << QString() << "zolmar.app"
        << "file";
    QTest::newRow("environment over a refused file")
        << QStringList{"http://file.example", "", "https://env.example", ""} << "https://env.example"
        << "zolmar.app" << QString();
    QTest::newRow("loopback http") << QStringList{"", "", "http://127.0.0.1:8000/", "local.test"}
                                   << "http://127.0.0.1:8000"
                                   << "local.test" << QString();
}

void TestSettings::resolve()
{
    QFETCH(QStringList, layers);
    QFETCH(QString, baseUrl);
    QFETCH(QString, mailDomain);
    QFETCH(QString, refusedIn);
    if (!refusedIn.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^postdesk: refusing baseUrl"));
    const Settings settings = Settings::resolve(layers[0], layers[1], layers[2], layers[3]);
    QCOMPARE(settings.baseUrl, baseUrl);
    QCOMPARE(settings.mailDomain, mailDomain);
    QCOMPARE(settings.baseUrlRefused(), !refusedIn.isEmpty());
    if (refusedIn == u"file")
        QVERIFY(settings.refusedIn.endsWith("/ZOLMAR/postdesk.conf"));
    else
        QCOMPARE(settings.refusedIn, refusedIn);
}

// Only the scheme, host and port are shown or logged: the value may carry credentials.
void TestSettings::refusedValueIsNamedWithoutCredentials_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("credentials and path") << "http://ann:hunter2@evil.example/x?token=1"
                                          << "http://evil.example";
    QTest::newRow("port") << "http://evil.example:8080/"
                          << "http://evil.example:8080";
    QTest::newRow("no host") << "http://ann:hunter2@" << QString();
    QTest::newRow("not an address") << "ann:hunter2" << QString();
}

void TestSettings::refusedValueIsNamedWithoutCredentials()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("postdesk: refusing baseUrl %1 (only https, or "
                                                   "http to this computer, is allowed); nothing "
                                                   "will be sent")
                                        .arg(shown)));
    const Settings settings = Settings::resolve({}, {}, value, {});
    QCOMPARE(settings.baseUrl, QString());
    QCOMPARE(settings.refusedBaseUrl, shown);
    QCOMPARE(settings.refusedIn, QStringLiteral("ZOLMAR_BASE_URL"));
}

void TestSettings::currentReadsFileAndEnvironment()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("ZOLMAR_MAIL_DOMAIN", "env.example");
    qunsetenv("ZOLMAR_BASE_URL");
    QVERIFY(QDir(config.path()).mkpath("ZOLMAR"));
    QFile file(config.filePath("ZOLMAR/postdesk.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("baseUrl=https://file.example/\nmailDomain=file.example\n");
    file.close();

    const Settings &settings = Settings::current();
    QCOMPARE(settings.baseUrl, QStringLiteral("https://file.example"));
    QCOMPARE(settings.mailDomain, QStringLiteral("env.example"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
