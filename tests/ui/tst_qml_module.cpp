// Every QML type of the app's module compiles, and the QML file dialog the app
// falls back to opens, with the QML modules installed on this machine: a module
// the install script misses fails here rather than on a user's desktop. That
// dialog is drawn in the window's palette, which the app gives the theme's colours.
#include "main/mail_app.h"
#include "theme/theme.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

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

    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }

    // Where the desktop offers no file dialog of its own, the QML one is shown:
    // it opens in a window with the installed modules, dark as the app.
    void fallbackFileDialogOpens()
    {
        QQuickView view;
        view.resize(800, 600);
        view.setColor(Theme::instance()->background());
        Theme::instance()->paintWindow(&view);
        view.show();
        QQmlComponent component(view.engine());
        component.setData(
            "import QtQuick\nimport QtQuick.Dialogs\n"
            "FileDialog { options: FileDialog.DontUseNativeDialog; fileMode: FileDialog.SaveFile }\n",
            QUrl(QStringLiteral("file:///fallback.qml")));
        compiles(component);
        std::unique_ptr<QObject> dialog(component.beginCreate(view.engine()->rootContext()));
        QVERIFY(dialog);
        dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow *>(&view)));
        component.completeCreate();
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("visible").toBool());

        // The dialog's frame (beside its file list) and its file name field are dark, their text light.
        QQuickItem *files = nullptr;
        QTRY_VERIFY((files = findItem(view.contentItem(), QStringLiteral("fileDialogListView"))));
        QQuickItem *name = findItem(view.contentItem(), QStringLiteral("fileNameTextField"));
        QVERIFY(name);
        QTRY_VERIFY(files->width() > 0 && name->isVisible());
        Theme::instance()->paintWindow(&view);
        const QImage shot = view.grabWindow();
        const auto lightness = [&](QQuickItem *item, QPointF at) {
            return shot.pixelColor(item->mapToScene(at).toPoint()).lightness();
        };
        QVERIFY(lightness(files, {-8, files->height() / 2}) < 60);
        QVERIFY(lightness(name, {name->width() - 6, name->height() / 2}) < 60);
        // The path bar above the files too.
        QVERIFY(lightness(files, {files->width() - 8, -30}) < 60);
        QCOMPARE(name->property("color").value<QColor>(), Theme::instance()->ink());
    }
};

QTEST_MAIN(TestQmlModule)
#include "tst_qml_module.moc"
