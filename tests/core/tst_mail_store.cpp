/*
 * Exercises MailStore, the per-user state held over MailService: it polls for new mail, keeps
 * counts, labels, profile and the folder shown, and saves answers as offline copies in Prefs under
 * keys tied to the user. Each test builds a Rig that wires a RecordingServer (or a closed local
 * port for offline runs), an Api client, the service and the store over a fresh temporary
 * directory. Polls are driven through startPolling and observed via the updated and
 * arrivalsChanged signals, while load and cached are coroutines awaited through settle. The tests
 * fix rules such as the silent first poll, when a saved copy may stand in for the server, and a
 * full reset when the user changes.
 */
#include "api/mail_service.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "settle.h"
#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

const QString pollPath = QStringLiteral("/api/v1/mail/poll");
const QString mePath = QStringLiteral("/api/v1/mail/me");
// Message expected on an ApiException with status 0, raised when no connection can be made and no
// usable copy exists.
const QString unreachableText = QStringLiteral("Could not reach ZOLMAR — check your internet connection.");

// An address on 127.0.0.1 where nothing listens.
QString closedPortUrl()
{
    // Listening on port 0 lets the system pick a free port; closing the probe right away leaves
    // that port with no listener, so connecting there is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QJsonObject arrival(int threadId)
{
    // The subject carries the thread id, so arrivals built with different ids compare unequal in
    // QCOMPARE.
    return {{"thread_id", threadId}, {"from", "Anu"}, {"subject", QStringLiteral("Hello %1").arg(threadId)}};
}

QString compact(const QJsonObject &object)
{
    // Same compact form the store writes, so a saved entry can be compared as a plain string;
    // QJsonObject writes keys in sorted order.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

using Counts = QMap<QString, qint64>;

// The preference key of the rig user's offline copy.
QString entry(const QString &key)
{
    // Fixed to the user set in Rig, so it only addresses that user's copies, never another user's.
    return MailStore::cacheEntry(QStringLiteral("anu"), key);
}

Counts defaultCounts()
{
    // The counts a fresh store starts with and returns to after a user change; tests compare
    // against it to show that an answer was not applied.
    return {{"inbox", 0}, {"spam", 0}, {"drafts", 0}};
}

// One store over a real client, against the recording server or a dead port.
struct Rig
{
    // Members are built in declaration order, server first, so server.baseUrl() is ready for api;
    // an offline rig points api at a closed port and its server receives nothing. prefs lives in
    // prefs.sqlite inside the given directory, so two rigs on one directory would share stored
    // copies.
    explicit Rig(const QString &dir, bool online = true)
        : prefs(dir + "/prefs.sqlite"), api(online ? server.baseUrl() : closedPortUrl()), svc(&api),
          store(&svc, &prefs, "zolmar.in")
    {
        // Only the immediate poll of startPolling runs unless a test asks for ticks.
        store.setPollInterval(1h);
        // Set before any test step, so offline copies are keyed for this user and entry() matches
        // them.
        store.setUser(QStringLiteral("anu"));
    }

    // Runs one poll through startPolling and waits until its answer is applied.
    bool pollOnce()
    {
        // The spy is attached before polling starts so the updated signal sent after the answer is
        // not missed; wait gives up after 5000 ms and returns false. Calling startPolling again
        // while already polling still sends an immediate poll, which repeated pollOnce calls rely
        // on.
        QSignalSpy spy(&store, &MailStore::updated);
        store.startPolling();
        return spy.wait(5000);
    }

    // A poll request carries only the since pair, so the first query value of the latest request
    // is the cursor sent. Needs at least one recorded request.
    QString lastSince() const { return server.requests().constLast().query.value(0).second; }

    // Declaration order is construction order: server before api, which needs its URL; api before
    // svc; prefs and svc before store. Destruction runs in reverse, so the store goes first.
    RecordingServer server;
    Prefs prefs;
    Api api;
    MailService svc;
    MailStore store;
};

} // namespace

class TestMailStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function; emplace destroys the previous temporary directory first, so
    // every test starts with empty prefs.
    void init() { QVERIFY(_dir.emplace().isValid()); }

    // State before any request; a cursor of -1 means no poll has succeeded yet.
    void defaults()
    {
        Rig rig(_dir->path());
        const MailStore &store = rig.store;
        QCOMPARE(store.domain(), QString("zolmar.in"));
        QCOMPARE(store.counts(), defaultCounts());
        QCOMPARE(store.view(), QString("inbox"));
        QCOMPARE(store.labelId(), 0);
        QCOMPARE(store.revision(), 0);
        QCOMPARE(store.cursor(), -1);
        QVERIFY(!store.loaded());
        QVERIFY(!store.polling());
        QVERIFY(store.arrivals().isEmpty());
    }

    // The first successful poll, sent with since=0, only adopts the cursor and counts: its new
    // items count as already known, so arrivals stay empty, revision stays 0 and arrivalsChanged
    // is not sent. The second poll sends the stored cursor 5 and publishes its item, raising
    // revision to 1.
    void firstPollOnlySetsTheCursor()
    {
        Rig rig(_dir->path());
        QSignalSpy arrivals(&rig.store, &MailStore::arrivalsChanged);
        rig.server.answerJson(
            "GET", pollPath, 200,
            {{"cursor", 5}, {"new", QJsonArray{arrival(1)}}, {"counts", QJsonObject{{"inbox", 2}}}});
        QVERIFY(rig.pollOnce());
        QCOMPARE(rig.lastSince(), QString("0"));
        QCOMPARE(rig.store.cursor(), 5);
        QCOMPARE(rig.store.counts(), (QMap<QString, qint64>{{"inbox", 2}}));
        QVERIFY(rig.store.arrivals().isEmpty());
        QCOMPARE(rig.store.revision(), 0);
        QCOMPARE(arrivals.count(), 0);

        // This answer carries no counts, so the inbox count of 2 from the first poll must survive
        // it.
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 6}, {"new", QJsonArray{arrival(2)}}});
        QVERIFY(rig.pollOnce());
        QCOMPARE(rig.lastSince(), QString("5"));
        QCOMPARE(rig.store.arrivals(), QJsonArray{arrival(2)});
        QCOMPARE(rig.store.revision(), 1);
        QCOMPARE(arrivals.count(), 1);
        QCOMPARE(rig.store.counts(), (QMap<QString, qint64>{{"inbox", 2}}));

        // The same item again is still news to the listeners: a new list each time.
        QVERIFY(rig.pollOnce());
        // The repeated answer (cursor 6, thread 2) is announced again, raising the signal count to
        // 2 and revision to 2; arrivals are not deduplicated by thread id.
        QCOMPARE(arrivals.count(), 2);
        QCOMPARE(rig.store.revision(), 2);
    }

    // Once the cursor is 10 and one arrival is held, an answer with an empty new list and a cursor
    // that is not a number must leave cursor, revision and arrivals alone and send no
    // arrivalsChanged.
    void pollWithoutCursorOrNewsKeepsState()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 9}});
        QVERIFY(rig.pollOnce());
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 10}, {"new", QJsonArray{arrival(3)}}});
        QVERIFY(rig.pollOnce());

        QSignalSpy arrivals(&rig.store, &MailStore::arrivalsChanged);
        rig.server.answerJson("GET", pollPath, 200, {{"new", QJsonArray{}}, {"cursor", "later"}});
        QVERIFY(rig.pollOnce());
        // since=10 shows the request used the last cursor that was a number.
        QCOMPARE(rig.lastSince(), QString("10"));
        QCOMPARE(rig.store.cursor(), 10);
        QCOMPARE(rig.store.revision(), 1);
        QCOMPARE(rig.store.arrivals(), QJsonArray{arrival(3)});
        QCOMPARE(arrivals.count(), 0);
    }

    // The first poll ends on a cursor of 0 as it would on any value, and the next poll sends
    // since=0 again yet publishes its item; it is -1, not 0, that marks a store still waiting for
    // its first poll.
    void cursorZeroEndsTheFirstPoll()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 0}, {"new", QJsonArray{arrival(1)}}});
        QVERIFY(rig.pollOnce());
        QCOMPARE(rig.store.cursor(), 0);
        QVERIFY(rig.store.arrivals().isEmpty());

        QVERIFY(rig.pollOnce());
        QCOMPARE(rig.lastSince(), QString("0"));
        QCOMPARE(rig.store.arrivals(), QJsonArray{arrival(1)});
        QCOMPARE(rig.store.revision(), 1);
    }

    // A 500 on the first poll leaves the store waiting for its first poll, so the next success
    // only sets the cursor to 3 and announces nothing; counts stay at their defaults because
    // neither answer carries any.
    void failedPollChangesNothing()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", pollPath, 500, {{"error", "down"}});
        rig.store.startPolling();
        // Waits until the failing request has reached the server before the good answer is queued,
        // so the first poll is the one that receives the 500.
        QTRY_COMPARE(rig.server.requests().size(), 1);
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 3}, {"new", QJsonArray{arrival(1)}}});
        QVERIFY(rig.pollOnce());
        // Still the first poll that succeeded: nothing announced.
        QVERIFY(rig.store.arrivals().isEmpty());
        QCOMPARE(rig.store.cursor(), 3);
        QCOMPARE(rig.store.counts(), defaultCounts());
    }

    // In new, entries that are not objects (a string, a number) are skipped and the object entry
    // is kept; counts that is not an object leaves the counts at their defaults.
    void malformedPollAnswerIsHarmless()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 1}});
        QVERIFY(rig.pollOnce());
        rig.server.answerJson("GET", pollPath, 200,
                              {{"new", QJsonArray{"not an item", 4, arrival(5)}}, {"counts", "many"}});
        QVERIFY(rig.pollOnce());
        QCOMPARE(rig.store.arrivals(), QJsonArray{arrival(5)});
        QCOMPARE(rig.store.counts(), defaultCounts());
    }

    // With a 20 ms interval the timer keeps polling, so three or more requests prove repeats after
    // the immediate one. stopPolling must keep the cursor and counts already taken.
    void timerPollsAgainAndStopKeepsState()
    {
        Rig rig(_dir->path());
        rig.store.setPollInterval(20ms);
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 4}, {"counts", QJsonObject{{"inbox", 1}}}});
        rig.store.startPolling();
        QVERIFY(rig.store.polling());
        QTRY_VERIFY(rig.server.requests().size() >= 3);
        QTRY_COMPARE(rig.store.cursor(), 4);

        rig.store.stopPolling();
        QVERIFY(!rig.store.polling());
        QCOMPARE(rig.store.cursor(), 4);
        QCOMPARE(rig.store.counts(), (QMap<QString, qint64>{{"inbox", 1}}));

        // Starting again polls at once and goes on from the kept cursor.
        rig.store.setPollInterval(1h);
        // Polls already in flight may still land, so wait for the new answer itself.
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 8}, {"new", QJsonArray{arrival(7)}}});
        // Polls again at once with since=4; because a first poll already succeeded, arrival 7 is
        // published rather than treated as known.
        rig.store.startPolling();
        QTRY_COMPARE(rig.store.arrivals(), QJsonArray{arrival(7)});
        // Checked after the arrival is seen, so the latest request is the one that carried the
        // kept cursor 4.
        QCOMPARE(rig.lastSince(), QString("4"));
        rig.store.stopPolling();
    }

    // Fractions are truncated (3.7 becomes 3) and null becomes 0; the received map replaces the
    // defaults, so a folder not sent (drafts) disappears and an unknown one (archive) is kept. A
    // missing or null counts key changes nothing and emits nothing; counts that is a number still
    // emits updated but keeps the defaults.
    void takeCounts_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("notifies");
        QTest::addColumn<Counts>("expected");
        QTest::newRow("fraction, null, missing folders")
            << QJsonObject{{"counts", QJsonObject{{"inbox", 3.7}, {"spam", QJsonValue::Null}}}} << true
            << QMap<QString, qint64>{{"inbox", 3}, {"spam", 0}};
        QTest::newRow("other folders kept as sent")
            << QJsonObject{{"counts", QJsonObject{{"archive", 12}, {"inbox", 0}}}} << true
            << QMap<QString, qint64>{{"archive", 12}, {"inbox", 0}};
        QTest::newRow("no counts") << QJsonObject{{"items", QJsonArray{}}} << false << defaultCounts();
        QTest::newRow("null counts") << QJsonObject{{"counts", QJsonValue::Null}} << false << defaultCounts();
        QTest::newRow("counts not an object") << QJsonObject{{"counts", 5}} << true << defaultCounts();
    }

    void takeCounts()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, notifies);
        QFETCH(Counts, expected);
        Rig rig(_dir->path());
        QSignalSpy spy(&rig.store, &MailStore::updated);
        // Called directly on the store, with no request involved, so only the parsing of the
        // answer is tested.
        rig.store.takeCounts(answer);
        QCOMPARE(spy.count(), notifies ? 1 : 0);
        QCOMPARE(rig.store.counts(), expected);
    }

    // id is read as a number and truncated (7.9 gives 7); color falls back to the default when
    // absent and is kept as sent otherwise. A missing id or an id given as a string throws
    // std::invalid_argument.
    void labelFromJson()
    {
        const MailLabel plain = MailLabel::fromJson({{"id", 7.9}, {"name", "Work"}});
        QCOMPARE(plain.id, 7);
        QCOMPARE(plain.name, QString("Work"));
        QCOMPARE(plain.color, QString("#7C4DFF"));
        QCOMPARE(MailLabel::fromJson({{"id", 2}, {"name", "Home"}, {"color", "#2BF0A0"}}).color,
                 QString("#2BF0A0"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MailLabel::fromJson({{"name", "No id"}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MailLabel::fromJson({{"id", "7"}}));
    }

    // The entry that throws in fromJson (no id) is dropped while the others keep their order; an
    // answer with no labels key empties the list. Each call emits updated once, hence 2 in total.
    void setLabelsReplacesTheList()
    {
        Rig rig(_dir->path());
        QSignalSpy spy(&rig.store, &MailStore::updated);
        rig.store.setLabels(
            {{"labels", QJsonArray{QJsonObject{{"id", 1}, {"name", "Work"}}, QJsonObject{{"name", "broken"}},
                                   QJsonObject{{"id", 2}, {"name", "Home"}, {"color", "#FBBF24"}}}}});
        QCOMPARE(rig.store.labels().size(), 2);
        QCOMPARE(rig.store.labels().at(1).color, QString("#FBBF24"));
        rig.store.setLabels({});
        QVERIFY(rig.store.labels().isEmpty());
        QCOMPARE(spy.count(), 2);
    }

    // Five updated signals: the three setMe calls, open and changed each emit once, even when
    // setMe leaves the profile as it was. An answer without a me object keeps the address; a
    // terms_accepted given as a string reads as false; changed() raises revision to 1.
    void setMeAndViewAndRevision()
    {
        Rig rig(_dir->path());
        QSignalSpy spy(&rig.store, &MailStore::updated);
        rig.store.setMe({{"me", QJsonObject{{"address", "anu@zolmar.in"}, {"terms_accepted", true}}}});
        QCOMPARE(rig.store.address(), QString("anu@zolmar.in"));
        QVERIFY(rig.store.termsAccepted());
        rig.store.setMe({{"ok", true}});
        QCOMPARE(rig.store.address(), QString("anu@zolmar.in"));
        rig.store.setMe({{"me", QJsonObject{{"terms_accepted", "yes"}}}});
        QVERIFY(!rig.store.termsAccepted());
        QCOMPARE(rig.store.name(), QString());
        rig.store.open("all", 12);
        QCOMPARE(rig.store.view(), QString("all"));
        QCOMPARE(rig.store.labelId(), 12);
        rig.store.changed();
        QCOMPARE(rig.store.revision(), 1);
        QCOMPARE(spy.count(), 5);
    }

    // One successful load applies profile, domain, terms version, external flag, counts and labels
    // with a single updated signal and saves the whole answer, in compact form, under the user's
    // me entry.
    void loadTakesTheProfileAndSavesIt()
    {
        Rig rig(_dir->path());
        const QJsonObject answer{
            {"me", QJsonObject{{"address", "anu@zolmar.app"}, {"name", "Anu"}, {"terms_accepted", true}}},
            {"domain", "zolmar.app"},
            {"terms_version", "2026-01"},
            {"external", true},
            {"counts", QJsonObject{{"inbox", 4}, {"drafts", 1}, {"spam", 0}}},
            {"labels", QJsonArray{QJsonObject{{"id", 3}, {"name", "Family"}}}}};
        rig.server.answerJson("GET", mePath, 200, answer);
        QSignalSpy spy(&rig.store, &MailStore::updated);
        auto done = settle(rig.store.load());
        QTRY_VERIFY(done->done);
        QVERIFY(!done->error);
        QVERIFY(rig.store.loaded());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(rig.store.name(), QString("Anu"));
        QCOMPARE(rig.store.domain(), QString("zolmar.app"));
        QCOMPARE(rig.store.termsVersion(), QString("2026-01"));
        QVERIFY(rig.store.external());
        QCOMPARE(rig.store.counts(), (QMap<QString, qint64>{{"inbox", 4}, {"drafts", 1}, {"spam", 0}}));
        QCOMPARE(rig.store.labels().size(), 1);
        QCOMPARE(rig.prefs.get(entry("me")), compact(answer));
    }

    // An unauthorised answer is raised to the caller as ApiException 401; nothing is applied,
    // loaded stays false and updated is never sent.
    void loadSignedOutRaises()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", mePath, 401, {{"detail", "Not signed in"}});
        QSignalSpy spy(&rig.store, &MailStore::updated);
        auto done = settle(rig.store.load());
        QTRY_VERIFY(done->done);
        const auto raised = raisedAs<ApiException>(done->error);
        QVERIFY(raised.has_value());
        QCOMPARE(raised->status, 401);
        QVERIFY(!rig.store.loaded());
        QCOMPARE(spy.count(), 0);
    }

    // A 500 with an HTML body is neither raised nor covered by the saved copy: load finishes
    // without error and marks loaded, but keeps the defaults although a profile copy exists.
    void loadServiceErrorKeepsDefaults()
    {
        Rig rig(_dir->path());
        QVERIFY(rig.prefs.set(entry("me"), compact({{"me", QJsonObject{{"name", "Cached"}}}})));
        rig.server.answer("GET", mePath, 500, "<html>oops</html>");
        auto done = settle(rig.store.load());
        QTRY_VERIFY(done->done);
        QVERIFY(!done->error);
        QVERIFY(rig.store.loaded());
        QCOMPARE(rig.store.name(), QString());
        QCOMPARE(rig.store.domain(), QString("zolmar.in"));
        QCOMPARE(rig.store.counts(), defaultCounts());
    }

    // Offline, load uses the saved me copy only when it parses to a JSON object; with no copy,
    // broken JSON or a list it keeps the defaults. Every row expects load to finish without error.
    void loadOffline_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("domain");
        QTest::newRow("with a copy") << compact(
                                            {{"me", QJsonObject{{"name", "Anu"}}}, {"domain", "zolmar.app"}})
                                     << "Anu"
                                     << "zolmar.app";
        QTest::newRow("without a copy") << QString() << QString() << "zolmar.in";
        QTest::newRow("copy is not JSON") << "{\"me\": " << QString() << "zolmar.in";
        QTest::newRow("copy is a list") << "[1, 2]" << QString() << "zolmar.in";
    }

    void loadOffline()
    {
        QFETCH(QString, saved);
        QFETCH(QString, name);
        QFETCH(QString, domain);
        Rig rig(_dir->path(), false);
        // A null saved string means no entry is written at all, which is how the "without a copy"
        // row differs from a stored value.
        if (!saved.isNull())
            QVERIFY(rig.prefs.set(entry("me"), saved));
        auto done = settle(rig.store.load());
        QTRY_VERIFY(done->done);
        QVERIFY(!done->error);
        QVERIFY(rig.store.loaded());
        QCOMPARE(rig.store.name(), name);
        QCOMPARE(rig.store.domain(), domain);
    }

    // cached yields a pair of the answer and a from-copy flag; a fresh answer comes with false and
    // is saved in compact form under the user-scoped key.
    void cachedFreshAnswerIsSaved()
    {
        Rig rig(_dir->path());
        const QJsonObject answer{{"items", QJsonArray{QJsonObject{{"thread_id", 1}}}}, {"more", false}};
        rig.server.answerJson("GET", "/api/v1/mail/threads", 200, answer);
        auto done =
            settle(rig.store.cached("list|inbox|0|", [&] { return rig.svc.threads(0, "", "inbox"); }));
        QTRY_VERIFY(done->done);
        QVERIFY(!done->error);
        QCOMPARE(done->value->first, answer);
        QCOMPARE(done->value->second, false);
        QCOMPARE(rig.prefs.get(entry("list|inbox|0|")), compact(answer));
    }

    // Offline, only a copy that parses to a JSON object is served, with the flag true; otherwise
    // the unreachable error with status 0 is raised, including for a copy that is a JSON string.
    void cachedOffline_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("fromCache");
        QTest::newRow("with a copy") << compact({{"subject", "Kept"}}) << true;
        QTest::newRow("without a copy") << QString() << false;
        QTest::newRow("copy is not JSON") << "{\"subject\"" << false;
        QTest::newRow("copy is a text") << "\"just text\"" << false;
    }

    void cachedOffline()
    {
        QFETCH(QString, saved);
        QFETCH(bool, fromCache);
        Rig rig(_dir->path(), false);
        if (!saved.isNull())
            QVERIFY(rig.prefs.set(entry("thread|42"), saved));
        auto done = settle(rig.store.cached("thread|42", [&] { return rig.svc.thread(42); }));
        QTRY_VERIFY(done->done);
        if (fromCache) {
            QVERIFY(!done->error);
            QCOMPARE(done->value->first, QJsonObject({{"subject", "Kept"}}));
            QCOMPARE(done->value->second, true);
        } else {
            const auto raised = done->raised<ApiException>();
            QVERIFY(raised.has_value());
            QCOMPARE(raised->status, 0);
            QCOMPARE(raised->message, unreachableText);
        }
    }

    // A reachable server's HTTP error is raised with the server's own error text even though a
    // copy exists, and that copy is left unchanged.
    void serviceErrorIsNotHiddenByTheCache()
    {
        Rig rig(_dir->path());
        QVERIFY(rig.prefs.set(entry("thread|42"), compact({{"subject", "Kept"}})));
        rig.server.answerJson("GET", "/api/v1/mail/threads/42", 404, {{"error", "No such conversation."}});
        auto done = settle(rig.store.cached("thread|42", [&] { return rig.svc.thread(42); }));
        QTRY_VERIFY(done->done);
        const auto raised = done->raised<ApiException>();
        QVERIFY(raised.has_value());
        QCOMPARE(raised->status, 404);
        QCOMPARE(raised->message, QString("No such conversation."));
        QCOMPARE(rig.prefs.get(entry("thread|42")), compact({{"subject", "Kept"}}));
    }

    // Copies are the user's own: another user on this computer, offline, gets
    // nothing of them, and the first user finds them again on return.
    void offlineCopiesArePerUser()
    {
        Rig online(_dir->path());
        const QJsonObject answer{{"items", QJsonArray{QJsonObject{{"thread_id", 1}}}}, {"more", false}};
        online.server.answerJson("GET", "/api/v1/mail/threads", 200, answer);
        auto fetched =
            settle(online.store.cached("list|inbox|0|", [&] { return online.svc.threads(0, "", "inbox"); }));
        QTRY_VERIFY(fetched->done);
        QCOMPARE(online.prefs.get(entry("list|inbox|0|")), compact(answer));

        // A second rig in a subdirectory has its own prefs file, so the first user's copy is
        // written into it by hand.
        Rig offline(_dir->path() + "/other", false);
        QVERIFY(offline.prefs.set(entry("list|inbox|0|"), compact(answer)));
        // What earlier versions saved for everyone is nobody's any more.
        QVERIFY(offline.prefs.set("mail.cache.thread|42", compact({{"subject", "Shared"}})));
        // The status a read fails with, or -1 when it is answered.
        const auto failure = [&](const QString &key) {
            auto done = settle(offline.store.cached(key, [&] { return offline.svc.thread(42); }));
            // Returns -2 when the read never finishes within qWaitFor's default time, so a hang
            // fails the comparisons below instead of blocking the test.
            if (!QTest::qWaitFor([&] { return done->done; }))
                return -2;
            const auto raised = done->raised<ApiException>();
            return raised ? raised->status : -1;
        };

        // Both another user and no user get status 0, the offline failure, rather than the first
        // user's copy.
        offline.store.setUser("ravi");
        QCOMPARE(failure("list|inbox|0|"), 0);
        offline.store.setUser(QString());
        QCOMPARE(failure("list|inbox|0|"), 0);
        offline.store.setUser("anu");
        auto own = settle(
            offline.store.cached("list|inbox|0|", [&] { return offline.svc.threads(0, "", "inbox"); }));
        QTRY_VERIFY(own->done);
        QVERIFY(!own->error);
        QCOMPARE(own->value->first, answer);
        QVERIFY(own->value->second);
        // A copy under the unscoped mail.cache. key is not served even to the first user, so
        // thread|42 still fails with 0.
        QCOMPARE(failure("thread|42"), 0);
    }

    // Each row holds two user and key combinations whose texts could coincide if user and key were
    // simply joined with a separator, if an escape were undone, or if letter case were ignored;
    // e.g. user a/b with key me against user a with key b/me. cacheEntry must keep every pair
    // apart.
    void cacheEntriesOfDifferentUsersNeverMeet_data()
    {
        QTest::addColumn<QString>("userA");
        QTest::addColumn<QString>("keyA");
        QTest::addColumn<QString>("userB");
        QTest::addColumn<QString>("keyB");
        QTest::newRow("separator in the name") << "a/b"
                                               << "me"
                                               << "a"
                                               << "b/me";
        QTest::newRow("escape in the name") << "a%2Fb"
                                            << "me"
                                            << "a/b"
                                            << "me";
        QTest::newRow("old shared key") << "list"
                                        << "inbox|0|" << QString() << "list|inbox|0|";
        QTest::newRow("case") << "Anu"
                              << "me"
                              << "anu"
                              << "me";
    }

    void cacheEntriesOfDifferentUsersNeverMeet()
    {
        QFETCH(QString, userA);
        QFETCH(QString, keyA);
        QFETCH(QString, userB);
        QFETCH(QString, keyB);
        // A null userB stands for the unscoped key built straight from the mail.cache. prefix.
        const QString b = userB.isNull() ? "mail.cache." + keyB : MailStore::cacheEntry(userB, keyB);
        QVERIFY(MailStore::cacheEntry(userA, keyA) != b);
    }

    // Nothing of one user is left for the next: not the profile, the domain, the
    // counts, the labels, the folder shown, the arrivals or the poll position.
    void anotherUserStartsFromTheDefaults()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", mePath, 200,
                              {{"me", QJsonObject{{"address", "anu@zolmar.app"}}},
                               {"domain", "zolmar.app"},
                               {"terms_version", "v2"},
                               {"external", true},
                               {"counts", QJsonObject{{"inbox", 4}}},
                               {"labels", QJsonArray{QJsonObject{{"id", 3}, {"name", "Family"}}}}});
        auto load = settle(rig.store.load());
        QTRY_VERIFY(load->done);
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 9}});
        // Two polls: the first only sets the cursor, the second leaves one arrival held, so the
        // reset has arrivals and a cursor to clear.
        QVERIFY(rig.pollOnce());
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 10}, {"new", QJsonArray{arrival(3)}}});
        QVERIFY(rig.pollOnce());
        rig.store.open("all", 3);
        QVERIFY(rig.store.polling());

        QSignalSpy updated(&rig.store, &MailStore::updated);
        QSignalSpy arrivals(&rig.store, &MailStore::arrivalsChanged);
        // Clearing the user resets every field in one step, with exactly one updated and one
        // arrivalsChanged, and stops the poll timer; loaded stays true.
        rig.store.setUser(QString());
        QCOMPARE(updated.count(), 1);
        QCOMPARE(arrivals.count(), 1);
        QVERIFY(!rig.store.polling());
        QVERIFY(rig.store.me().isEmpty());
        QCOMPARE(rig.store.domain(), QString("zolmar.in"));
        QCOMPARE(rig.store.termsVersion(), QString());
        QVERIFY(!rig.store.external());
        QCOMPARE(rig.store.counts(), defaultCounts());
        QVERIFY(rig.store.labels().isEmpty());
        QCOMPARE(rig.store.view(), QString("inbox"));
        QCOMPARE(rig.store.labelId(), 0);
        QVERIFY(rig.store.arrivals().isEmpty());
        QCOMPARE(rig.store.cursor(), -1);
        QVERIFY(rig.store.loaded());

        // The next user's first poll starts from the beginning and announces nothing.
        rig.store.setUser("ravi");
        // setUser stopped polling, so pollOnce starts it again; since=0 and empty arrivals show
        // the cursor was really reset.
        QVERIFY(rig.pollOnce());
        QCOMPARE(rig.lastSince(), QString("0"));
        QVERIFY(rig.store.arrivals().isEmpty());

        // The same user again changes nothing.
        QSignalSpy again(&rig.store, &MailStore::updated);
        // Setting the current user again emits nothing and leaves polling running.
        rig.store.setUser("ravi");
        QCOMPARE(again.count(), 0);
        QVERIFY(rig.store.polling());
        rig.store.stopPolling();
    }

    // Requests still running when the user changes answer for the user who asked.
    void answersForAnEarlierUserAreDropped()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", mePath, 200,
                              {{"me", QJsonObject{{"address", "anu@zolmar.app"}}}, {"domain", "zolmar.app"}});
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 9}, {"counts", QJsonObject{{"inbox", 4}}}});
        // load and the first poll are both in flight when the user switches, so their answers
        // arrive for the earlier user.
        auto load = settle(rig.store.load());
        rig.store.startPolling();
        rig.store.setUser("ravi");
        QTRY_VERIFY(load->done);
        // Both requests reached the server, yet nothing from them is applied or saved for the new
        // user; load itself still completes without error and loaded stays false.
        QTRY_COMPARE(rig.server.requests().size(), 2);
        QVERIFY(!load->error);
        QVERIFY(rig.store.me().isEmpty());
        QCOMPARE(rig.store.domain(), QString("zolmar.in"));
        QCOMPARE(rig.store.cursor(), -1);
        QCOMPARE(rig.store.counts(), defaultCounts());
        QVERIFY(!rig.store.loaded());
        QVERIFY(!rig.prefs.get(MailStore::cacheEntry("ravi", "me")));
    }

    // A later answer with a null domain or terms_version keeps the value from the earlier load
    // instead of clearing it, while the me object is still taken.
    void nullDomainOrTermsVersionKeepsTheValue()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", mePath, 200, {{"domain", "zolmar.app"}, {"terms_version", "v2"}});
        auto first = settle(rig.store.load());
        QTRY_VERIFY(first->done);
        rig.server.answerJson("GET", mePath, 200,
                              {{"me", QJsonObject{{"name", "Anu"}}},
                               {"domain", QJsonValue::Null},
                               {"terms_version", QJsonValue::Null}});
        auto second = settle(rig.store.load());
        QTRY_VERIFY(second->done);
        QCOMPARE(rig.store.name(), QString("Anu"));
        QCOMPARE(rig.store.domain(), QString("zolmar.app"));
        QCOMPARE(rig.store.termsVersion(), QString("v2"));
    }

    // A captive portal's page (or any answer that is not a JSON object) is not
    // the service speaking: the saved copy stays and is shown as offline.
    void answerThatIsNotAnObjectKeepsTheCopy_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html page") << QByteArray("<html><body>Sign in to the Wi-Fi</body></html>");
        QTest::newRow("json list") << QByteArray("[1,2]");
        QTest::newRow("empty") << QByteArray();
        // An empty object is handled like the other rows: the copy is served and the saved profile
        // stays.
        QTest::newRow("empty object") << QByteArray("{}");
    }

    void answerThatIsNotAnObjectKeepsTheCopy()
    {
        QFETCH(QByteArray, body);
        Rig rig(_dir->path());
        const QString saved = compact({{"subject", "Kept"}});
        const QString profile = compact({{"me", QJsonObject{{"name", "Anu"}}}, {"domain", "zolmar.app"}});
        QVERIFY(rig.prefs.set(entry("thread|42"), saved));
        QVERIFY(rig.prefs.set(entry("me"), profile));
        rig.server.answer("GET", "/api/v1/mail/threads/42", 200, body);
        rig.server.answer("GET", mePath, 200, body);

        // The thread read is answered from the copy, flagged as from-copy, and the copy is not
        // overwritten by the body.
        auto done = settle(rig.store.cached("thread|42", [&] { return rig.svc.thread(42); }));
        QTRY_VERIFY(done->done);
        QVERIFY(!done->error);
        QCOMPARE(done->value->first, QJsonObject({{"subject", "Kept"}}));
        QVERIFY(done->value->second);
        QCOMPARE(rig.prefs.get(entry("thread|42")), saved);

        // load with the same body applies the saved profile, name and domain included, and leaves
        // the saved me entry unchanged.
        auto load = settle(rig.store.load());
        QTRY_VERIFY(load->done);
        QCOMPARE(rig.store.name(), QString("Anu"));
        QCOMPARE(rig.store.domain(), QString("zolmar.app"));
        QCOMPARE(rig.prefs.get(entry("me")), profile);
    }

    // Only a 401 poll answer emits sessionExpired; 403 and 500 do not.
    void unauthorisedPollEndsTheSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("ended");
        QTest::newRow("401") << 401 << 1;
        QTest::newRow("403") << 403 << 0;
        QTest::newRow("500") << 500 << 0;
    }

    void unauthorisedPollEndsTheSession()
    {
        QFETCH(int, status);
        QFETCH(int, ended);
        Rig rig(_dir->path());
        QSignalSpy expired(&rig.store, &MailStore::sessionExpired);
        rig.server.answerJson("GET", pollPath, status, {{"detail", "No."}});
        rig.store.startPolling();
        QTRY_COMPARE(rig.server.requests().size(), 1);
        // For rows expecting 0 this passes at once; the check after the good poll below catches a
        // signal that came late.
        QTRY_COMPARE(expired.count(), ended);
        rig.store.stopPolling();
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 1}});
        // Whatever the failure, polling can start again afterwards and adopts the next cursor, 1,
        // without a further sessionExpired.
        QVERIFY(rig.pollOnce());
        QCOMPARE(expired.count(), ended);
        QCOMPARE(rig.store.cursor(), 1);
        rig.store.stopPolling();
    }

    // The store owns exactly one QTimer child, of precise type, set to the chosen interval and
    // active while polling.
    void pollTimerIsPrecise()
    {
        Rig rig(_dir->path());
        rig.server.answerJson("GET", pollPath, 200, {{"cursor", 1}});
        rig.store.setPollInterval(20s);
        rig.store.startPolling();
        const auto timers = rig.store.findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->timerType(), Qt::PreciseTimer);
        QCOMPARE(timers.first()->intervalAsDuration(), std::chrono::milliseconds(20s));
        QVERIFY(timers.first()->isActive());
        rig.store.stopPolling();
    }

private:
    // Replaced in init before each test; optional lets emplace destroy the previous directory
    // first.
    std::optional<QTemporaryDir> _dir;
};

QTEST_GUILESS_MAIN(TestMailStore)
#include "tst_mail_store.moc"
