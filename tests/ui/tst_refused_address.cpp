// The real app started with a service address it must refuse (plain http to
// another computer): the sign-in screen says so and why, offers no form, and
// nothing is sent anywhere. Started with a system locale other than English,
// the toolkit's own locale is English (United States) all the same.
#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "ui_driver.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestRefusedAddress : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }

private slots:
    void initTestCase()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             "postdesk: refusing baseUrl http://mail.example.com:8080 (only "
                             "https, or http to this computer, is allowed); nothing will be sent");
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), QStringLiteral("http://ann:pw@mail.example.com:8080/")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
    }

    void toolkitLocaleIsEnglishUnitedStates()
    {
        QVERIFY(QLocale::system().name() != QStringLiteral("en_US"));
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
    }

    void signInScreenSaysWhy()
    {
        QVERIFY(ui::waitVisible(view(), QStringLiteral("refusedAddress")));
        QCOMPARE(ui::text(view(), QStringLiteral("refusedTitle")),
                 QStringLiteral("The configured service address is not allowed."));
        QCOMPARE(ui::text(view(), QStringLiteral("refusedReason")),
                 QStringLiteral("It must use https, unless it points to this computer."));
        // The address without the credentials it carried, and where it was set.
        QCOMPARE(ui::text(view(), QStringLiteral("refusedValue")),
                 QStringLiteral("http://mail.example.com:8080"));
        QCOMPARE(ui::text(view(), QStringLiteral("refusedWhere")), QStringLiteral("Set in: ZOLMAR_BASE_URL"));
        for (const char *field : {"userField", "passField", "submitButton", "modeSwitch", "codeField"})
            QVERIFY2(!ui::visibleItem(view(), QString::fromLatin1(field)), field);
    }

    void nothingIsSent()
    {
        MailAppState *app = MailAppState::instance();
        QVERIFY(app->session()->ready());
        QVERIFY(!app->session()->signedIn());
        QVERIFY(!app->api()->hasOrigin());
        // Enter on the page, as if a form were there, sends nothing either.
        ui::key(view(), Qt::Key_Return);
        QVERIFY(app->api()->client()->findChildren<QNetworkReply *>().isEmpty());
    }

    void translated()
    {
        setLang(QStringLiteral("hi"));
        QTRY_COMPARE(ui::text(view(), QStringLiteral("refusedTitle")),
                     t(QStringLiteral("The configured service address is not allowed.")));
        QVERIFY(ui::text(view(), QStringLiteral("refusedTitle")) !=
                QStringLiteral("The configured service address is not allowed."));
        setLang(QStringLiteral("en"));
    }
};

QTEST_MAIN(TestRefusedAddress)
#include "tst_refused_address.moc"
