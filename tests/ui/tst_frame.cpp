// The gate and the home shell's state against the local service: which page
// the gate shows, when the store loads and the poll runs, the shell's layout
// switch, badges, language menu, terms gate and new-mail notice.
#include "api/api.h"
#include "api/mail_service.h"
#include "i18n/i18n.h"
#include "link/kelo_share_in.h"
#include "local_service.h"
#include "main/gate.h"
#include "main/home_shell.h"
#include "main/mail_app.h"
#include "memory_credentials.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "screens/mailbox_screen.h"
#include "store/mail_store.h"
#include "store/session.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

// Blocks on a coroutine task by running the event loop until it finishes, then returns its value.
// Plain test slots use it to await session and store calls one after another. Queued work, such as
// the gate's profile load, can run while a call waits here, and signOutWhileLoadingStartsNoPoll
// depends on that.
template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The status of the ApiException `task` ends in; -1 when it succeeds, -2 for any other failure.
template <typename T> QCoro::Task<int> failureOf(QCoro::Task<T> task)
{
    // Swallows the failure so a test can compare a single int. For example, the offline inbox read
    // for an account with nothing saved throws an ApiException whose status is 0, so the
    // comparison expects 0 rather than -1 or -2.
    try {
        co_await std::move(task);
    } catch (const ApiException &error) {
        co_return error.status;
    } catch (...) {
        co_return -2;
    }
    co_return -1;
}

} // namespace

// One LocalService runs for the whole test case. init() gives each test function a fresh prefs
// file and a fresh app state, and cleanup() tears them down, so saved users and cached pages never
// carry over from one test function to the next.
class TestFrame : public QObject
{
    Q_OBJECT

    LocalService _service;
    // Owns the temporary directory that holds the prefs database. It must outlive _prefs, which
    // writes into it.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<Prefs> _prefs;
    // Built from _prefs.get() as a raw pointer, so it must be destroyed before _prefs; cleanup()
    // keeps that order. savedSignInShowsTheSavedViewAtOnce replaces it in mid-test.
    std::unique_ptr<MailAppState> _app;

    // These read the current _app on every call. After _app is replaced, earlier Session or
    // MailStore pointers refer to the destroyed instance, so tests call these again instead of
    // keeping pointers.
    Session *session() { return _app->session(); }
    MailStore *store() { return _app->store(); }

    // Ravi writes to Asha, one mail per subject.
    void sendAsRavi(const QStringList &subjects)
    {
        // The sender gets its own Api, credentials, prefs and session, so its sign-in never
        // touches the session or store under test. A failing QVERIFY here only leaves this helper;
        // the failure is still recorded for the calling test.
        Api other(_service.baseUrl());
        MailService ravi(&other);
        MemoryCredentials raviCredentials;
        QTemporaryDir raviDir;
        Prefs raviPrefs(raviDir.filePath(QStringLiteral("prefs.db")));
        Session raviSession(&other, &raviPrefs, &raviCredentials);
        QVERIFY(run(raviSession.login(QStringLiteral("ravi"), QStringLiteral("ravi-demo-1"))).ok);
        for (const QString &subject : subjects) {
            // Each send is awaited before the next, so the mails reach the service in the order of
            // `subjects`. The send results are not checked.
            run(ravi.send(QJsonObject{{QStringLiteral("to"), QJsonArray{QStringLiteral("asha@zolmar.test")}},
                                      {QStringLiteral("subject"), subject},
                                      {QStringLiteral("body"), QStringLiteral("Hello")}}));
        }
    }

private slots:
    void initTestCase()
    {
        // The service starts once, and translations are initialised once, for every test.
        // languageBadgeAndCheckMark expects the badge to start at EN.
        QVERIFY(_service.start());
        initI18n(nullptr);
    }

    void init()
    {
        // Drops faults left over from a previous test, for example a fault with `times` still
        // unused.
        _service.clearFaults();
        _dir = std::make_unique<QTemporaryDir>();
        _prefs = std::make_unique<Prefs>(_dir->filePath(QStringLiteral("prefs.db")));
        // A fresh MemoryCredentials holds no token, so no sign-in outlives its app instance.
        // savedSignInShowsTheSavedViewAtOnce relies on this to make the restore fail.
        _app = std::make_unique<MailAppState>(_service.baseUrl(), QStringLiteral("zolmar.test"), _prefs.get(),
                                              std::make_unique<MemoryCredentials>());
    }

    void cleanup()
    {
        // Reverse order of construction: the app holds the prefs pointer, and the prefs file lives
        // in the directory.
        _app.reset();
        _prefs.reset();
        _dir.reset();
    }

    void gateFollowsTheSession()
    {
        GateState gate;
        gate.setSession(session());
        gate.setStore(store());
        // Before the session's init() finishes, the gate cannot yet tell signed-in from
        // signed-out.
        QCOMPARE(gate.page(), GateState::Page::Restoring);
        run(session()->init());
        QCOMPARE(gate.page(), GateState::Page::SignedOut);
        QVERIFY(gate.lastUser().isNull());

        // The spy is attached before the sign-in because the load ends after login() returns. The
        // page switches to Home at once, while loadFinished arrives later.
        QSignalSpy loaded(&gate, &GateState::loadFinished);
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        QCOMPARE(gate.page(), GateState::Page::Home);
        QCOMPARE(gate.lastUser(), QStringLiteral("asha"));
        QVERIFY(loaded.wait());
        QVERIFY(store()->loaded());
        QVERIFY(store()->polling());

        // The same user seen again neither reloads nor restarts anything.
        emit session()->changed();
        // Re-emitting changed() for the same user must not trigger a load. The 300 ms wait gives a
        // stray load the chance to show up.
        QVERIFY(!loaded.wait(300));
        QCOMPARE(loaded.size(), 1);

        // Another user is loaded.
        QVERIFY(run(session()->login(QStringLiteral("ravi"), QStringLiteral("ravi-demo-1"))).ok);
        QCOMPARE(gate.lastUser(), QStringLiteral("ravi"));
        QVERIFY(loaded.wait());
        QCOMPARE(store()->address(), QStringLiteral("ravi@zolmar.test"));

        // Sign-out stops the poll; the same user signing in again loads again.
        run(session()->logout());
        QCOMPARE(gate.page(), GateState::Page::SignedOut);
        QVERIFY(!store()->polling());
        // Sign-out clears the last user. That is why the same account signing in again counts as
        // new, and the third load below is expected.
        QVERIFY(gate.lastUser().isNull());
        QVERIFY(run(session()->login(QStringLiteral("ravi"), QStringLiteral("ravi-demo-1"))).ok);
        QVERIFY(loaded.wait());
        // Three loads in total: the first account, the second, and the second again after
        // sign-out.
        QCOMPARE(loaded.size(), 3);
        QVERIFY(store()->polling());
    }

    // With `times` set to 1, only the first profile request answers 401. The fault is installed
    // after login() returns but before the gate's deferred load runs, so that load is the request
    // that fails.
    void unauthorisedLoadSignsOut()
    {
        GateState gate;
        gate.setSession(session());
        gate.setStore(store());
        run(session()->init());
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        // The gate loads on the next turn of the event loop: the profile answers 401 then.
        QVERIFY(_service.setFault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/v1/mail/me")},
                                              {QStringLiteral("status"), 401},
                                              {QStringLiteral("times"), 1}}));
        // loadFinished is emitted even though the load failed, and the failure leaves the session
        // signed out with no poll running.
        QSignalSpy loaded(&gate, &GateState::loadFinished);
        QVERIFY(loaded.wait());
        QCOMPARE(gate.page(), GateState::Page::SignedOut);
        QVERIFY(session()->username().isNull());
        QVERIFY(!store()->polling());
    }

    void signOutWhileLoadingStartsNoPoll()
    {
        GateState gate;
        gate.setSession(session());
        gate.setStore(store());
        run(session()->init());
        // The 800 ms delay keeps the profile request open across the sign-out below. The 5000 ms
        // wait afterwards leaves room for it to finish.
        QVERIFY(_service.setFault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/v1/mail/me")},
                                              {QStringLiteral("delay_ms"), 800},
                                              {QStringLiteral("times"), 1}}));
        QSignalSpy loaded(&gate, &GateState::loadFinished);
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        // The profile load starts on the next turn of the event loop, inside this
        // sign-out's own wait, and is still running when the sign-out completes.
        run(session()->logout());
        QVERIFY(loaded.wait(5000));
        // A load that finishes after sign-out must not start the poll.
        QVERIFY(!store()->polling());
    }

    // Two people use the app in turn on one computer: each finds the folder,
    // counts, labels and profile of nobody else, and offline each is shown only
    // their own saved copies.
    void twoUsersInTurnSeeOnlyTheirOwn()
    {
        GateState gate;
        gate.setSession(session());
        gate.setStore(store());
        run(session()->init());
        QSignalSpy loaded(&gate, &GateState::loadFinished);
        // Demo passwords are the user name followed by "-demo-1". Each sign-in waits for the
        // gate's load before it checks which user the store holds.
        const auto signIn = [&](const QString &user) {
            QVERIFY(run(session()->login(user, user + QStringLiteral("-demo-1"))).ok);
            QVERIFY(loaded.wait());
            QCOMPARE(store()->user(), user);
        };
        // Builds a fresh cached read of the first inbox page on each call, using the store's
        // current service. `cached` resolves to a pair of the page and a flag telling whether the
        // page came from the saved copy.
        const auto inboxTask = [&] {
            MailService *svc = store()->svc;
            return store()->cached(QStringLiteral("list|inbox|0|"),
                                   [svc] { return svc->threads(0, QString(), QStringLiteral("inbox")); });
        };
        const auto inbox = [&] { return run(inboxTask()); };
        const auto subjects = [](const QJsonObject &page) {
            QStringList list;
            for (const QJsonValue &item : page.value(QStringLiteral("items")).toArray())
                list << item.toObject().value(QStringLiteral("subject")).toString();
            return list;
        };

        signIn(QStringLiteral("asha"));
        // The first online read is fetched from the service, not taken from the saved copy.
        const auto [ashaInbox, ashaFromCache] = inbox();
        QVERIFY(!ashaFromCache);
        QVERIFY(!subjects(ashaInbox).isEmpty());
        // Moves the store off its default view and label so the reset checks after sign-out have
        // something to undo. The cursor is then awaited, which shows the poll has run.
        store()->open(QStringLiteral("all"), 7);
        QVERIFY(!store()->address().isEmpty());
        QTRY_VERIFY(store()->cursor() >= 0);

        // Sign-out leaves nothing of asha in the store.
        run(session()->logout());
        QVERIFY(store()->user().isNull());
        QCOMPARE(store()->view(), QStringLiteral("inbox"));
        QCOMPARE(store()->labelId(), 0);
        QVERIFY(store()->me().isEmpty());
        QVERIFY(store()->labels().isEmpty());
        // Counts reset to zero under all three keys rather than being emptied.
        QCOMPARE(store()->counts(), (QMap<QString, qint64>{{"inbox", 0}, {"spam", 0}, {"drafts", 0}}));
        QCOMPARE(store()->cursor(), -1);
        // The domain comes from the app's construction, not from the user, so it survives
        // sign-out.
        QCOMPARE(store()->domain(), QStringLiteral("zolmar.test"));

        signIn(QStringLiteral("ravi"));
        QCOMPARE(store()->view(), QStringLiteral("inbox"));
        QCOMPARE(store()->address(), QStringLiteral("ravi@zolmar.test"));
        const auto [raviInbox, raviFromCache] = inbox();
        QVERIFY(!raviFromCache);
        QVERIFY(subjects(raviInbox) != subjects(ashaInbox));

        // Offline: ravi is shown his own copy, not asha's.
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/mail/"), true));
        const auto [raviOffline, raviOfflineFromCache] = inbox();
        QVERIFY(raviOfflineFromCache);
        QCOMPARE(subjects(raviOffline), subjects(raviInbox));

        // Asha signs back in on this computer, still offline: her own copies are there.
        run(session()->logout());
        signIn(QStringLiteral("asha"));
        QCOMPARE(store()->address(), QStringLiteral("asha@zolmar.test"));
        const auto [ashaOffline, ashaOfflineFromCache] = inbox();
        QVERIFY(ashaOfflineFromCache);
        QCOMPARE(subjects(ashaOffline), subjects(ashaInbox));

        // Someone who never read mail here has nothing saved, and sees nothing of theirs.
        run(session()->logout());
        signIn(QStringLiteral("kiran"));
        // With no saved profile and the mail paths offline, the address stays empty. The domain
        // still comes from the app.
        QVERIFY(store()->address().isEmpty());
        QCOMPARE(store()->domain(), QStringLiteral("zolmar.test"));
        QCOMPARE(run(failureOf(inboxTask())), 0);
        run(session()->logout());
    }

    // An app left open notices that its session ended: the poll's 401 signs out.
    void unauthorisedPollSignsOut()
    {
        GateState gate;
        gate.setSession(session());
        gate.setStore(store());
        run(session()->init());
        // Only the first poll answers 401. login() itself emits changed once; the second changed
        // comes from the sign-out that the 401 causes.
        QVERIFY(_service.setFault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/v1/mail/poll")},
                                              {QStringLiteral("status"), 401},
                                              {QStringLiteral("times"), 1}}));
        QSignalSpy changed(session(), &Session::changed);
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.wait());
        QVERIFY(session()->username().isNull());
        QCOMPARE(gate.page(), GateState::Page::SignedOut);
        QVERIFY(!store()->polling());
    }

    // Nothing of the user who left stays on screen: no page above the sign-in
    // screen and no notice of their new mail.
    void signOutClosesPagesAndNotices()
    {
        run(session()->init());
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        Navigator *nav = _app->navigator();
        nav->open(QStringLiteral("ThreadScreen"), {{QStringLiteral("threadId"), 1}});
        nav->open(QStringLiteral("SettingsScreen"));
        nav->showNotice(QStringLiteral("New mail from Ravi: Tickets"), QStringLiteral("Open"), [] {});
        QCOMPARE(nav->depth(), 2);
        // The session ending empties the navigator's stack and hides the notice. No gate takes
        // part in this test.
        run(session()->expired());
        QCOMPARE(nav->depth(), 0);
        QVERIFY(!nav->noticeShown());
    }

    // A saved sign-in draws its saved view (profile and inbox rows) before the
    // restore ends, without a request; once the session is ready the list is
    // fetched as usual. Another account's saved profile never stands in.
    void savedSignInShowsTheSavedViewAtOnce_data()
    {
        // `savedUser` is what the prefs name as the last signed-in account before the restart.
        // When `ended` is false the service is made unreachable; otherwise it is reachable and
        // refuses the token-less restore. `before` and `after` are the gate's pages before and
        // after the restore.
        QTest::addColumn<QString>("savedUser");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<GateState::Page>("before");
        QTest::addColumn<GateState::Page>("after");
        QTest::newRow("restored offline")
            << "asha" << false << GateState::Page::Home << GateState::Page::Home;
        QTest::newRow("ended by the service")
            << "asha" << true << GateState::Page::Home << GateState::Page::SignedOut;
        // The saved profile and rows belong to the first account, but the prefs name another one,
        // so nothing is drawn early: the gate waits in Restoring and savedShown stays false.
        QTest::newRow("another user's copy")
            << "ravi" << false << GateState::Page::Restoring << GateState::Page::Home;
    }

    void savedSignInShowsTheSavedViewAtOnce()
    {
        QFETCH(QString, savedUser);
        QFETCH(bool, ended);
        QFETCH(GateState::Page, before);
        QFETCH(GateState::Page, after);
        run(session()->init());
        // The first run signs in, loads the profile and reads the inbox once, so the profile and
        // rows are saved. _prefs is not replaced, so the second app instance below sees what was
        // saved.
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        store()->setUser(QStringLiteral("asha"));
        run(store()->load());
        MailService *svc = _app->svc();
        run(store()->cached(QStringLiteral("list|inbox|0|"),
                            [svc] { return svc->threads(0, QString(), QStringLiteral("inbox"), 0); }));
        // Overwrites the saved account name, so the restore either matches the saved copy or does
        // not.
        _prefs->set(QStringLiteral("mail_session_user"), savedUser);

        // The next start: its credential store has no token, so the service
        // either cannot be reached or ends the session.
        _app = std::make_unique<MailAppState>(_service.baseUrl(), QStringLiteral("zolmar.test"), _prefs.get(),
                                              std::make_unique<MemoryCredentials>());
        if (!ended)
            QVERIFY(_service.setOffline(QStringLiteral("/api/v1/"), true));
        GateState gate;
        gate.setSession(session());
        gate.setStore(store());
        MailboxScreenState mailbox;
        mailbox.setStore(store());
        mailbox.setSession(session());
        // The page is already decided when the gate is wired, before the session's init() runs.
        QCOMPARE(gate.page(), before);
        QCOMPARE(store()->savedShown(), before == GateState::Page::Home);
        if (before == GateState::Page::Home) {
            QCOMPARE(store()->address(), QStringLiteral("asha@zolmar.test"));
            // The mailbox's first read is answered from the saved rows. It is neither loading nor
            // offline, and has no further page.
            mailbox.componentComplete();
            QVERIFY(mailbox.items()->rowCount() > 0);
            QVERIFY(!mailbox.loading());
            QVERIFY(!mailbox.offline());
            QVERIFY(!mailbox.hasMore());
        }

        // The restore now runs. A reachable service that refuses it sends the gate to SignedOut;
        // an unreachable one leaves it on Home.
        run(session()->init());
        QCOMPARE(gate.page(), after);
        if (after == GateState::Page::Home && before == GateState::Page::Home) {
            // Fetched once the session is ready; the service is out of reach.
            QTRY_VERIFY(mailbox.offline());
            QVERIFY(mailbox.items()->rowCount() > 0);
        }
        // Makes the service reachable again for the tests that follow.
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/"), false));
    }

    void shellLayoutAndBadges()
    {
        HomeShellState shell;
        shell.setStore(store());
        shell.setNavigator(_app->navigator());
        // The layout turns wide at a width of 900: 899 is narrow, 900 is wide.
        shell.setWidth(899);
        QVERIFY(!shell.wide());
        shell.setWidth(900);
        QVERIFY(shell.wide());

        QCOMPARE(shell.inboxCount(), 0);
        store()->takeCounts(
            QJsonObject{{QStringLiteral("counts"), QJsonObject{{QStringLiteral("inbox"), 3}}}});
        QCOMPARE(shell.inboxCount(), 3);
        // The inbox badge follows each counts payload. A payload with no inbox entry reads as 0
        // rather than keeping the earlier 3.
        store()->takeCounts(
            QJsonObject{{QStringLiteral("counts"), QJsonObject{{QStringLiteral("spam"), 1}}}});
        QCOMPARE(shell.inboxCount(), 0);
    }

    void languageBadgeAndCheckMark()
    {
        HomeShellState shell;
        QCOMPARE(shell.langBadge(), QStringLiteral("EN"));
        auto current = [&] {
            QStringList codes;
            for (const QVariant &entry : shell.languages()) {
                if (entry.toMap().value(QStringLiteral("current")).toBool())
                    codes << entry.toMap().value(QStringLiteral("code")).toString();
            }
            return codes;
        };
        // Seventeen languages, with exactly one marked current at any time.
        QCOMPARE(shell.languages().size(), 17);
        QCOMPARE(current(), QStringList{QStringLiteral("en")});
        QSignalSpy changed(&shell, &HomeShellState::langChanged);
        shell.chooseLang(QStringLiteral("hi"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(shell.langBadge(), QStringLiteral("\u0939\u093F\u0902"));
        QCOMPARE(current(), QStringList{QStringLiteral("hi")});
        // Choosing the language already in use emits no langChanged.
        shell.chooseLang(QStringLiteral("hi"));
        QCOMPARE(changed.size(), 1);
        // Switches back so the badge reads EN again.
        shell.chooseLang(QStringLiteral("en"));
        QCOMPARE(shell.langBadge(), QStringLiteral("EN"));
    }

    void termsGateInFrontOfCompose()
    {
        HomeShellState shell;
        shell.setStore(store());
        shell.setNavigator(_app->navigator());
        Navigator *nav = _app->navigator();
        QSignalSpy pushed(nav, &Navigator::pushRequested);
        QVERIFY(!store()->termsAccepted());

        // Declining opens nothing.
        shell.compose();
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed[0][0].toString(), QStringLiteral("TermsScreen"));
        // The pop argument is the terms page's answer. False declines, and within 200 ms nothing
        // further is pushed and the stack is empty.
        nav->pop(false);
        QVERIFY(!pushed.wait(200));
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(nav->depth(), 0);

        // Agreeing goes on to the compose page.
        shell.compose();
        QCOMPARE(pushed.size(), 2);
        // Agreeing makes the shell push the compose page afterwards, not during the pop, hence the
        // QTRY.
        nav->pop(true);
        QTRY_COMPARE(pushed.size(), 3);
        QCOMPARE(pushed[2][0].toString(), QStringLiteral("ComposeScreen"));
        nav->pop();

        // Once the profile says the terms are accepted, compose opens directly.
        store()->setMe(
            QJsonObject{{QStringLiteral("me"), QJsonObject{{QStringLiteral("terms_accepted"), true}}}});
        shell.compose();
        QTRY_COMPARE(pushed.size(), 4);
        QCOMPARE(pushed[3][0].toString(), QStringLiteral("ComposeScreen"));
        nav->pop();
    }

    void sharedContentOpensCompose()
    {
        HomeShellState shell;
        shell.setStore(store());
        shell.setNavigator(_app->navigator());
        // componentComplete registers this shell to receive shares. Without a registered shell,
        // deliverKeloShare returns false, as the end of this test shows.
        shell.componentComplete();
        store()->setMe(
            QJsonObject{{QStringLiteral("me"), QJsonObject{{QStringLiteral("terms_accepted"), true}}}});
        run(session()->init());
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        run(store()->load());

        Navigator *nav = _app->navigator();
        nav->open(QStringLiteral("SettingsScreen"));
        QSignalSpy pushed(nav, &Navigator::pushRequested);
        // The share's first field becomes the compose body, the second the subject, and each file
        // pair one entry of `files`.
        QVERIFY(deliverKeloShare(KeloShare{QStringLiteral("text"),
                                           QStringLiteral("subject"),
                                           {{QStringLiteral("/tmp/a.pdf"), QStringLiteral("a.pdf")}}}));
        QTRY_COMPARE(pushed.size(), 1);
        // Depth 1 means the settings page was closed and only the compose page remains.
        QCOMPARE(nav->depth(), 1); // the settings page was closed first
        const QVariantMap properties = pushed[0][1].toMap();
        QCOMPARE(properties.value(QStringLiteral("subject")).toString(), QStringLiteral("subject"));
        QCOMPARE(properties.value(QStringLiteral("body")).toString(), QStringLiteral("text"));
        QCOMPARE(properties.value(QStringLiteral("files")).toList().size(), 1);
        nav->pop();

        // A gone shell no longer receives shares.
        stopKeloShares(&shell);
        QVERIFY(!deliverKeloShare(KeloShare{}));
    }

    void newMailNoticeFromTheSecondPoll()
    {
        run(session()->init());
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        run(store()->load());
        HomeShellState shell;
        shell.setStore(store());
        shell.setNavigator(_app->navigator());
        shell.componentComplete();
        Navigator *nav = _app->navigator();

        // The first poll only sets the cursor, whatever it reports.
        QSignalSpy updated(store(), &MailStore::updated);
        // The first poll reports nothing as new; it only records the cursor.
        store()->startPolling();
        QTRY_VERIFY(store()->cursor() >= 0);
        QVERIFY(!nav->noticeShown());

        // Two mails from Ravi; the next poll announces the first one only.
        sendAsRavi({QStringLiteral("First news"), QStringLiteral("Second news")});
        QSignalSpy arrived(store(), &MailStore::arrivalsChanged);
        // Polls again after the two sends. Only one notice is shown, built from the first entry in
        // arrivals.
        store()->startPolling();
        QVERIFY(arrived.wait());
        QVERIFY(nav->noticeShown());
        QVERIFY(nav->noticeText().startsWith(QStringLiteral("New mail from ")));
        QCOMPARE(nav->noticeAction(), QStringLiteral("Open"));
        const qint64 threadId =
            qint64(store()->arrivals().first().toObject().value(QStringLiteral("thread_id")).toDouble());
        QVERIFY(nav->noticeText().contains(
            store()->arrivals().first().toObject().value(QStringLiteral("subject")).toString()));

        QSignalSpy pushed(nav, &Navigator::pushRequested);
        // Acting on the notice opens that arrival's thread and hides the notice.
        nav->actOnNotice();
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed[0][0].toString(), QStringLiteral("ThreadScreen"));
        QCOMPARE(pushed[0][1].toMap().value(QStringLiteral("threadId")).toLongLong(), threadId);
        QVERIFY(!nav->noticeShown());
        // Stops the poll so it does not run on into cleanup() while the app is being destroyed.
        store()->stopPolling();
    }

    // The gate takes the shell down at sign-out and expiry; its new-mail notice goes
    // with it, so nothing offers to open a conversation without a session.
    void newMailNoticeEndsWithTheShell()
    {
        run(session()->init());
        QVERIFY(run(session()->login(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))).ok);
        run(store()->load());
        auto shell = std::make_unique<HomeShellState>();
        shell->setStore(store());
        shell->setNavigator(_app->navigator());
        shell->componentComplete();
        Navigator *nav = _app->navigator();
        store()->startPolling();
        QTRY_VERIFY(store()->cursor() >= 0);
        sendAsRavi({QStringLiteral("Late news")});
        QSignalSpy arrived(store(), &MailStore::arrivalsChanged);
        store()->startPolling();
        QVERIFY(arrived.wait());
        QCOMPARE(nav->noticeAction(), QStringLiteral("Open"));

        QSignalSpy pushed(nav, &Navigator::pushRequested);
        // Destroying the shell takes its notice down. Acting on the notice afterwards pushes
        // nothing.
        shell.reset();
        QVERIFY(!nav->noticeShown());
        nav->actOnNotice();
        QCOMPARE(pushed.size(), 0);
        store()->stopPolling();
    }
};

// Creates the application and runs the private slots in order of declaration, calling init()
// before and cleanup() after each test function.
QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
