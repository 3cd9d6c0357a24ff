// The conversation page's message bodies and its file-save dialog: the real
// ThreadScreen in an offscreen window, fed by a recording server on loopback.
// Bodies show their lines as sent (line endings normalised), links in the accent,
// fixed line heights, selection and copy across the blocks a body is laid out
// in, and only the blocks on screen laid out, however long the body.
#include "mail_fixture.h"
#include "main/app_main.h"
#include "screens/thread_screen.h"
#include "theme/theme.h"

#include <QClipboard>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

const QString threadPath = QStringLiteral("/api/v1/mail/threads/42");
constexpr qreal bodyLine = 14 * 1.45;

QJsonObject answerWithBody(const QString &body)
{
    const QJsonObject message{
        {"id", 1},
        {"from", QJsonObject{{"name", "Ravi"}, {"address", "ravi@zolmar.in"}}},
        {"to", QJsonArray{QJsonObject{{"name", "Anu"}, {"address", "anu@zolmar.in"}}}},
        {"body", body},
        {"at", "2025-03-10T20:00:00"},
        {"read", true},
        {"folder", "inbox"},
        {"attachments", QJsonArray{QJsonObject{{"id", 5}, {"name", "report.pdf"}, {"size", 9}}}}};
    return {{"subject", "Plans"}, {"messages", QJsonArray{message}}, {"counts", QJsonObject{{"inbox", 3}}}};
}

// `lines` lines of about 60 characters, each with an address, joined by `newline`.
QString longBody(int lines, const QString &newline)
{
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("Line %1 of the plan, see https://zolmar.in/p/%1 for the rest.")
                    .arg(i, 5, 10, QLatin1Char('0'));
    return text.join(newline);
}

void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

QTextDocument *documentOf(QQuickItem *block)
{
    auto *document = block->property("textDocument").value<QQuickTextDocument *>();
    return document ? document->textDocument() : nullptr;
}

} // namespace

class TestMessageBody : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailFixture> f;
    std::unique_ptr<MailAppState> app;
    std::unique_ptr<QQuickView> view;
    QTemporaryDir home;

    void open(const QString &body)
    {
        f->server.answerJson("GET", threadPath, 200, answerWithBody(body));
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1000, 800);
        view->setInitialProperties({{QStringLiteral("threadId"), 42}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/ThreadScreen.qml")));
        QCOMPARE(view->status(), QQuickView::Ready);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(body.isEmpty() || !blocks().isEmpty());
    }

    QQuickItem *item(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(view->contentItem(), name, found);
        return found.value(0);
    }
    QQuickItem *messageBody() const { return item(QStringLiteral("messageBody")); }

    // The text items of the body's blocks that exist, top to bottom.
    QList<QQuickItem *> blocks() const
    {
        QQuickItem *list = item(QStringLiteral("bodyBlocks"));
        if (!list)
            return {};
        QList<QQuickItem *> found;
        for (QQuickItem *child : list->childItems()) {
            if (child->property("textDocument").isValid() && child->isVisible())
                found << child;
        }
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return found;
    }

    QString shownText() const
    {
        QStringList texts;
        for (QQuickItem *block : blocks())
            texts << documentOf(block)->toPlainText();
        return texts.join(QLatin1Char('\n'));
    }

    QPoint inBody(qreal x, qreal y) const { return messageBody()->mapToScene(QPointF(x, y)).toPoint(); }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    }

    void init()
    {
        f = std::make_unique<MailFixture>();
        app = std::make_unique<MailAppState>(f->server.baseUrl(), QStringLiteral("zolmar.in"), &f->prefs,
                                             std::make_unique<MemoryCredentials>());
        MailAppState::setInstance(app.get());
    }

    void cleanup()
    {
        view.reset();
        MailAppState::setInstance(nullptr);
        app.reset();
        f.reset();
    }

    // Lines show as sent whatever their endings, each a fixed 14 × 1.45 px high.
    void linesAndEndings_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("lines");
        const QStringList three{"one", "two", "three"};
        QTest::newRow("LF") << "one\ntwo\nthree" << three;
        QTest::newRow("CR LF") << "one\r\ntwo\r\nthree" << three;
        QTest::newRow("CR") << "one\rtwo\rthree" << three;
        QTest::newRow("blank line and tab kept") << "one\r\n\r\n\ttwo  x\r\n"
                                                 << QStringList{"one", "", "\ttwo  x", ""};
        QTest::newRow("markup shown verbatim")
            << "<b>hi</b> &amp; <img src=\"http://evil.in/x.png\">"
            << QStringList{"<b>hi</b> &amp; <img src=\"http://evil.in/x.png\">"};
    }

    void linesAndEndings()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, lines);
        open(body);
        QCOMPARE(shownText(), lines.join(QLatin1Char('\n')));
        // Line k starts k × 20.3 px below the first, and the body is as tall as its lines.
        QQuickItem *block = blocks().value(0);
        QTextDocument *document = documentOf(block);
        QCOMPARE(document->blockCount(), lines.size());
        const auto lineTop = [&](int line) {
            QRectF at;
            QMetaObject::invokeMethod(block, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                      Q_ARG(int, document->findBlockByNumber(line).position()));
            return at.top();
        };
        // The list may still be settling the width of its items.
        const auto pitches = [&] {
            QList<int> tenths;
            for (int line = 1; line < lines.size(); ++line)
                tenths << qRound((lineTop(line) - lineTop(0)) * 10);
            return tenths;
        };
        QList<int> expected;
        for (int line = 1; line < lines.size(); ++line)
            expected << qRound(line * bodyLine * 10);
        QTRY_COMPARE(pitches(), expected);
        QTRY_COMPARE(qCeil(messageBody()->height()), qCeil(lines.size() * bodyLine));
    }

    // An address is an anchor to itself, underlined in the accent; the text around it is plain.
    void linksInTheAccent()
    {
        const QString body = QStringLiteral("See https://zolmar.in/help. Thanks");
        open(body);
        QTextDocument *document = documentOf(blocks().value(0));
        QVERIFY(document);
        QTextCursor cursor(document);
        cursor.setPosition(int(body.indexOf(QLatin1String("https"))) + 1);
        const QTextCharFormat link = cursor.charFormat();
        QVERIFY(link.isAnchor());
        QCOMPARE(link.anchorHref(), QStringLiteral("https://zolmar.in/help"));
        QCOMPARE(link.foreground().color(), QColor(0x38BDF8));
        QVERIFY(link.fontUnderline());
        for (const auto &plain : {QStringLiteral("See"), QStringLiteral(". Thanks")}) {
            cursor.setPosition(int(body.indexOf(plain)) + 1);
            QVERIFY(!cursor.charFormat().isAnchor());
            QVERIFY(!cursor.charFormat().fontUnderline());
        }
        // The pointer over the address finds the link.
        QTextCursor start(document);
        start.setPosition(int(body.indexOf(QLatin1String("https"))) + 3);
        QQuickItem *block = blocks().value(0);
        QRectF at;
        QMetaObject::invokeMethod(block, "positionToRectangle", Q_RETURN_ARG(QRectF, at),
                                  Q_ARG(int, start.position()));
        const QPointF point = messageBody()->mapFromItem(block, at.center());
        QVariant link2;
        QMetaObject::invokeMethod(messageBody(), "linkAt", Q_RETURN_ARG(QVariant, link2),
                                  Q_ARG(QVariant, point.x()), Q_ARG(QVariant, point.y()));
        QCOMPARE(link2.toString(), QStringLiteral("https://zolmar.in/help"));
    }

    // A drag selects across blocks; Ctrl+C copies the text as sent, CR LF included.
    void selectionCopiesTheTextAsSent()
    {
        const QString body = longBody(80, QStringLiteral("\r\n"));
        open(body);
        QTRY_VERIFY(blocks().size() > 1);
        QTRY_VERIFY(messageBody()->height() > 30 * bodyLine);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, inBody(1, 2));
        for (int line = 1; line <= 28; ++line)
            QTest::mouseMove(view.get(), inBody(200, line * bodyLine + 6), 5);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, inBody(200, 28 * bodyLine + 6));
        QVERIFY(messageBody()->property("hasSelection").toBool());
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(body.startsWith(copied), qPrintable(copied.left(200)));
        QCOMPARE(copied.count(QStringLiteral("\r\n")), 28);

        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), body);
    }

    // A drag that selects past the bottom of the page scrolls it, and the selection
    // follows to what comes into view; letting go stops the scrolling.
    void dragPastTheEdgeScrolls()
    {
        const QString body = longBody(400, QStringLiteral("\n"));
        open(body);
        QQuickItem *page = item(QStringLiteral("threadBody"));
        QTRY_VERIFY(page->property("contentHeight").toReal() > 3 * page->height());
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, inBody(1, 2));
        const QPoint below(200, view->height() + 40);
        QTest::mouseMove(view.get(), QPoint(200, view->height() - 30), 5);
        QTest::mouseMove(view.get(), below, 5);
        QTRY_VERIFY(page->property("contentY").toReal() > page->height());
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, below);
        const qreal stopped = page->property("contentY").toReal();
        QTest::qWait(100);
        QCOMPARE(page->property("contentY").toReal(), stopped);

        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(body.startsWith(copied));
        // More lines than one window shows, and none below what was scrolled into view.
        QVERIFY2(copied.count(QLatin1Char('\n')) > view->height() / bodyLine, qPrintable(copied.right(80)));
        QVERIFY(copied.size() < body.size());
    }

    // A body of a megabyte lays out only the blocks on screen, at the top and at the end.
    void longBodyLaysOutOnlyWhatIsOnScreen()
    {
        const QString body = longBody(16000, QStringLiteral("\n"));
        QVERIFY(body.size() > 1000000);
        open(body);
        QVERIFY(shownText().size() > 0);
        QVERIFY(body.startsWith(shownText()));
        QVERIFY2(blocks().size() <= 8, qPrintable(QString::number(blocks().size())));

        QQuickItem *page = item(QStringLiteral("threadBody"));
        const auto atEnd = [&] {
            page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
            return !blocks().isEmpty() && body.endsWith(documentOf(blocks().constLast())->toPlainText());
        };
        QTRY_VERIFY_WITH_TIMEOUT(atEnd(), 20000);
        QVERIFY2(blocks().size() <= 8, qPrintable(QString::number(blocks().size())));
    }

    // Scrolling a long body moves what is on screen by the scroll and no more: the
    // blocks on screen keep their items, and blocks laid out above them that turn
    // out taller or shorter than estimated do not push them about. A resize keeps
    // the reader's place too.
    void scrollingMovesOnlyByTheScroll()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));
        // Lines of uneven length, many wrapping, so the estimates of unseen blocks miss.
        QStringList lines;
        for (int i = 0; i < 4000; ++i)
            lines << QStringLiteral("Line %1: ").arg(i) + QStringLiteral("word ").repeated((i * 37) % 61);
        open(lines.join(QLatin1Char('\n')));
        QQuickItem *page = item(QStringLiteral("threadBody"));
        QTRY_VERIFY(page->property("contentHeight").toReal() > 40 * page->height());
        page->setProperty("contentY", page->property("contentHeight").toReal() / 2);

        const qreal middle = view->height() / 2.0;
        const auto blockAtMiddle = [&] {
            for (QQuickItem *block : blocks()) {
                const qreal top = block->mapToScene(QPointF()).y();
                if (top <= middle && top + block->height() > middle)
                    return block;
            }
            return static_cast<QQuickItem *>(nullptr);
        };
        const qreal start = page->property("contentY").toReal();
        for (const qreal step : {-48.0, 48.0}) {
            for (int i = 0; i < 60; ++i) {
                QTRY_VERIFY(blockAtMiddle());
                QPointer<QQuickItem> held = blockAtMiddle();
                const qreal before = held->mapToScene(QPointF()).y();
                page->setProperty("contentY", page->property("contentY").toReal() + step);
                QTRY_VERIFY2(held && qAbs(held->mapToScene(QPointF()).y() - (before - step)) < 0.5,
                             qPrintable(QStringLiteral("step %1 of %2").arg(i).arg(step)));
            }
        }
        // Blocks above did turn out other than estimated, and the page followed them.
        QTRY_VERIFY(qAbs(page->property("contentY").toReal() - start) > 1);

        // A narrower window wraps every block anew; the first one on screen stays put.
        QPointer<QQuickItem> first = blocks().constFirst();
        const qreal firstAt = first->mapToScene(QPointF()).y();
        view->resize(700, 800);
        QTRY_VERIFY(first && qFuzzyCompare(first->width(), blocks().constFirst()->width()) &&
                    first->width() < 700);
        QTRY_VERIFY(first && qAbs(first->mapToScene(QPointF()).y() - firstAt) < 0.5);
    }

    // The dialog opens in the download folder when there is one, else in the home
    // folder, offers "Save", and the file is written where the user chose.
    void saveDialog_data()
    {
        QTest::addColumn<bool>("downloads");
        QTest::newRow("Downloads folder") << true;
        QTest::newRow("no Downloads folder") << false;
    }

    void saveDialog()
    {
        QFETCH(bool, downloads);
        QTemporaryDir user;
        QDir(user.path()).mkpath(QStringLiteral("config"));
        if (downloads)
            QDir(user.path()).mkpath(QStringLiteral("Downloads"));
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", user.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(user.path()).filePath(QStringLiteral("config")).toUtf8());
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        const QString folder =
            downloads ? QDir(user.path()).filePath(QStringLiteral("Downloads")) : user.path();

        f->server.answer("GET", QStringLiteral("/api/v1/mail/attachments/5"),
                         CannedAnswer{200, QByteArray("PDF-BYTES"), {{"Content-Type", "application/pdf"}}});
        open(QStringLiteral("The report is attached."));
        QQuickItem *chip = item(QStringLiteral("attachment_5"));
        QVERIFY(chip);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
        auto *dialog = view->rootObject()->findChild<QObject *>(QStringLiteral("saveDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder));
        QCOMPARE(dialog->property("selectedFile").toUrl(),
                 QUrl::fromLocalFile(QDir(folder).filePath("report.pdf")));
        // Where the desktop has no dialog (as here), the toolkit's one is drawn in the theme's colours.
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = item(QStringLiteral("fileNameTextField"))));
        QCOMPARE(name->property("color").value<QColor>(), Theme::instance()->ink());

        // The dialog's accept button says "Save".
        QList<QQuickItem *> buttons;
        collect(view->contentItem(), QString(), buttons);
        QQuickItem *save = nullptr;
        for (QQuickItem *candidate : buttons) {
            if (candidate->isVisible() && candidate->inherits("QQuickAbstractButton") &&
                candidate->property("text").toString() == QStringLiteral("Save"))
                save = candidate;
        }
        QVERIFY(save);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
        QTRY_COMPARE(app->navigator()->noticeText(), QStringLiteral("Saved"));
        QFile saved(QDir(folder).filePath(QStringLiteral("report.pdf")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("PDF-BYTES"));
    }
};

QTEST_MAIN(TestMessageBody)
#include "tst_message_body.moc"
