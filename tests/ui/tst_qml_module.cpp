// Every QML type of the app's module, and the platform's QML dialogs the app
// falls back to, compile with the QML modules installed on this machine: a
// module the install script misses fails here rather than on a user's desktop.
#include "main/mail_app.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>

class TestQmlModule : public QObject
{
    Q_OBJECT

    static void compiles(QQmlComponent &component)
    {
        QTRY_VERIFY(!component.isLoading());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }

private slots:
    void initTestCase()
    {
        // Loads the app's library, which registers the module and carries its files.
        QVERIFY(MailAppState::staticMetaObject.className());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    }

    void everyTypeOfTheModule_data()
    {
        QTest::addColumn<QUrl>("url");
        QDirIterator files(QStringLiteral(":/qt/qml/Zolmar/Mail"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        int count = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            QTest::newRow(qPrintable(path.section(QLatin1Char('/'), -1)))
                << QUrl(QStringLiteral("qrc") + path);
            ++count;
        }
        QVERIFY(count > 20);
    }

    void everyTypeOfTheModule()
    {
        QFETCH(QUrl, url);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, url);
        compiles(component);
    }

    // Where the desktop offers no file dialog of its own, the QML one is shown.
    void fallbackDialogs_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("file dialog") << QByteArray(
            "import QtQuick.Controls\nimport QtQuick.Dialogs.quickimpl as Impl\nImpl.FileDialog {}\n");
    }

    void fallbackDialogs()
    {
        QFETCH(QByteArray, source);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("file:///fallback.qml")));
        compiles(component);
    }
};

QTEST_MAIN(TestQmlModule)
#include "tst_qml_module.moc"
