// A window that nothing changes draws nothing. The real app against the local
// service, on the sign-in page, the inbox (whose list has more pages, so the
// paging spinner sits in the list's footer below the fold), the inbox with a
// notice shown, and a thread page, each between strips of placements (one
// with a count-down): once the view has settled (page transitions,
// the scroll bar's fade), no frame is swapped for several seconds. An animation
// that runs while its item is off screen, covered or hidden keeps the window
// drawing and fails here.
#include "local_service.h"
#include "main/mail_app.h"
#include "screens/mailbox_screen.h"
#include "ui_driver.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestIdle : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    LocalService _service;
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }

    // Waits for a whole second without a frame (for at most 15 s: a caret
    // blinks for a few seconds after the last change), then expects
    // none at all for the next three seconds.
    void expectIdle()
    {
        QSignalSpy frames(_view.get(), &QQuickWindow::frameSwapped);
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 15000 && frames.wait(1000)) {
        }
        frames.clear();
        QVERIFY2(!frames.wait(3000), "a frame was drawn while nothing changed");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        QVERIFY(_service.setPlacements(
            {{"en",
              QJsonArray{QJsonObject{{"id", "top"}, {"pos", "top"}, {"title", "Welcome"}, {"bg1", "#1A2B3C"}},
                         QJsonObject{{"id", "sale"},
                                     {"pos", "bottom"},
                                     {"type", "countdown"},
                                     {"title", "Sale"},
                                     {"until", "2099-01-01T10:00"}}}}}));
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
    }

    void signInPage()
    {
        QVERIFY(ui::waitVisible(view(), QStringLiteral("kelo-place-top")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("kelo-place-countdown-sale")));
        expectIdle();
    }

    void inbox()
    {
        QVERIFY(ui::signIn(view(), LocalService::Demo::user, LocalService::Demo::password));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("homeShell")));
        QTRY_VERIFY(MailAppState::instance()->store()->polling());
        QObject *mailbox = ui::find<QObject>(view(), QStringLiteral("mailboxState"));
        QVERIFY(mailbox);
        QTRY_VERIFY(!mailbox->property("loading").toBool());
        // The footer with the paging spinner exists, below the visible rows.
        QVERIFY(mailbox->property("hasMore").toBool());
        expectIdle();
    }

    void noticeShown()
    {
        Navigator *navigator = MailAppState::instance()->navigator();
        navigator->showNotice(QStringLiteral("New mail from Ravi Kumar: Trip"), QStringLiteral("Open"),
                              [] {});
        QVERIFY(ui::waitVisible(view(), QStringLiteral("notice")));
        expectIdle();
        navigator->dismissNotice();
        QTRY_VERIFY(!ui::visibleItem(view(), QStringLiteral("notice")));
    }

    void threadPage()
    {
        QObject *mailbox = ui::find<QObject>(view(), QStringLiteral("mailboxState"));
        QVERIFY(mailbox);
        // The first conversation that is not a draft (a draft opens the compose page).
        const auto *model = mailbox->property("items").value<QAbstractItemModel *>();
        QVERIFY(model);
        int row = 0;
        while (row < model->rowCount() && model->index(row, 0).data(ThreadListModel::DraftRole).toBool())
            ++row;
        QVERIFY(row < model->rowCount());
        const qint64 id = model->index(row, 0).data(ThreadListModel::ThreadIdRole).toLongLong();
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadScreen")));
        QObject *thread = ui::find<QObject>(view(), QStringLiteral("threadState"));
        QVERIFY(thread);
        QTRY_VERIFY(thread->property("hasData").toBool());
        expectIdle();
    }
};

QTEST_MAIN(TestIdle)
#include "tst_idle.moc"
