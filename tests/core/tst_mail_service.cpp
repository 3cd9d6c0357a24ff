/*
 * Checks that each MailService endpoint sends exactly one request with the expected method, path,
 * query pairs, JSON body and Content-Type header, and that a failed attachment download raises an
 * ApiException. A static table of Case rows pairs a call on the service with the request it must
 * produce. endpoint_data turns each table index into a data row, and endpoint runs that row's call
 * against a RecordingServer that answers everything with an empty JSON object. Calls are wrapped
 * so that their differing result types reduce to one Task<> the table can hold.
 */
#include "api/mail_service.h"
#include "recording_server.h"
#include "settle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// Awaits the task and drops its value, so calls returning Task<T> for any T fit the single
// std::function signature in Case; an exception from the awaited task still passes out through the
// co_await to whoever awaits this wrapper.
template <typename T> QCoro::Task<> ignoreResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// One endpoint call and the exact request it must produce.
struct Case
{
    // Row tag that QTest prints for this case.
    const char *name;
    // Issues exactly one endpoint call on the given service; built with call() so the result type
    // is erased.
    std::function<QCoro::Task<>(MailService &)> call;
    QByteArray method;
    QString path;
    // Expected pairs in the order the server recorded them; QCOMPARE on a QList is
    // order-sensitive, so for threads the view must come before label, q and page.
    QList<QPair<QString, QString>> query;
    // POST endpoints without parameters still expect the literal text "{}", never an empty body.
    QByteArray body; // raw JSON text as sent; empty for GET
};

// Captures the lambda by value so each Case owns its callable after cases() returns; the returned
// function forwards the service and discards the result through ignoreResult.
template <typename Call> std::function<QCoro::Task<>(MailService &)> call(Call method)
{
    return [method](MailService &svc) { return ignoreResult(method(svc)); };
}

// Compact serialisation, used where the expected body is built from the same object the call
// receives, so the comparison is byte for byte; QJsonObject writes its keys in sorted order.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Payload shared by the send row and its expected body; the empty cc and bcc arrays must appear in
// the sent JSON, not be dropped.
const QJsonObject outgoing{{"to", QJsonArray{"ann@zolmar.app"}},
                           {"cc", QJsonArray{}},
                           {"bcc", QJsonArray{}},
                           {"subject", "Hi"},
                           {"body", "Hello\n"},
                           {"attachments", QJsonArray{4}},
                           {"draft_id", 12}};

// Built once on first use as a function-local static and returned by reference, so endpoint_data
// and endpoint index the same list and a row index means the same case in both.
const QList<Case> &cases()
{
    // Rows pin the argument mapping: a label of 0 or -1 is left out of the threads query, while
    // action sends label_id even when it is 0; page defaults to 0; an empty directory search sends
    // no q; unblock adds "unblock":1; the poll value 1234567890123 must be sent in full, past the
    // 32-bit range.
    static const QList<Case> all{
        {"me", call([](MailService &s) { return s.me(); }), "GET", "/api/v1/mail/me", {}, {}},
        {"saveMe address",
         call([](MailService &s) {
             // Partial profile update: only the field passed in is expected in the body.
             return s.saveMe({{"address", "ann"}});
         }),
         "POST",
         "/api/v1/mail/me",
         {},
         R"({"address":"ann"})"},
        {"saveMe settings",
         call([](MailService &s) {
             return s.saveMe(
                 {{"name", "Ann"}, {"signature", "-- Ann"}, {"auto_reply_on", true}, {"auto_reply", "Away"}});
         }),
         "POST",
         "/api/v1/mail/me",
         {},
         json({{"name", "Ann"}, {"signature", "-- Ann"}, {"auto_reply_on", true}, {"auto_reply", "Away"}})},
        {"acceptTerms",
         call([](MailService &s) { return s.acceptTerms("2026-01"); }),
         "POST",
         "/api/v1/mail/me/accept-terms",
         {},
         R"({"version":"2026-01"})"},
        {"threads first page",
         call([](MailService &s) { return s.threads(0, "", "inbox"); }),
         "GET",
         "/api/v1/mail/threads",
         {{"view", "inbox"}, {"page", "0"}},
         {}},
        {"threads label and search",
         call([](MailService &s) { return s.threads(7, "c++ & more", "all", 2); }),
         "GET",
         "/api/v1/mail/threads",
         {{"view", "all"}, {"label", "7"}, {"q", "c++ & more"}, {"page", "2"}},
         {}},
        {"threads negative label",
         call([](MailService &s) { return s.threads(-1, "x", "sent"); }),
         "GET",
         "/api/v1/mail/threads",
         {{"view", "sent"}, {"q", "x"}, {"page", "0"}},
         {}},
        {"thread",
         call([](MailService &s) { return s.thread(42); }),
         "GET",
         "/api/v1/mail/threads/42",
         {},
         {}},
        {"action",
         call([](MailService &s) { return s.action(42, "archive"); }),
         "POST",
         "/api/v1/mail/threads/42/action",
         {},
         R"({"action":"archive"})"},
        {"action with label",
         call([](MailService &s) { return s.action(42, "label", 7); }),
         "POST",
         "/api/v1/mail/threads/42/action",
         {},
         R"({"action":"label","label_id":7})"},
        {"action with label 0",
         call([](MailService &s) { return s.action(42, "unlabel", 0); }),
         "POST",
         "/api/v1/mail/threads/42/action",
         {},
         R"({"action":"unlabel","label_id":0})"},
        {"emptyTrash",
         call([](MailService &s) { return s.emptyTrash(); }),
         "POST",
         "/api/v1/mail/trash/empty",
         {},
         "{}"},
        {"send",
         call([](MailService &s) { return s.send(outgoing); }),
         "POST",
         "/api/v1/mail/send",
         {},
         json(outgoing)},
        {"saveDraft",
         call([](MailService &s) {
             // The draft object is sent as given, id included; sorted keys put id before subject.
             return s.saveDraft({{"id", 12}, {"subject", "Hi"}});
         }),
         "POST",
         "/api/v1/mail/drafts",
         {},
         R"({"id":12,"subject":"Hi"})"},
        {"deleteDraft",
         call([](MailService &s) { return s.deleteDraft(12); }),
         "POST",
         "/api/v1/mail/drafts/12/delete",
         {},
         "{}"},
        {"attachment",
         call([](MailService &s) { return s.attachment(9); }),
         "GET",
         "/api/v1/mail/attachments/9",
         {},
         {}},
        {"directory",
         call([](MailService &s) { return s.directory("ann"); }),
         "GET",
         "/api/v1/mail/directory",
         {{"q", "ann"}},
         {}},
        {"directory empty",
         call([](MailService &s) { return s.directory(""); }),
         "GET",
         "/api/v1/mail/directory",
         {},
         {}},
        {"blocks", call([](MailService &s) { return s.blocks(); }), "GET", "/api/v1/mail/blocks", {}, {}},
        {"block",
         call([](MailService &s) { return s.block("spam@example.org"); }),
         "POST",
         "/api/v1/mail/blocks",
         {},
         R"({"address":"spam@example.org"})"},
        {"unblock",
         call([](MailService &s) { return s.block("spam@example.org", true); }),
         "POST",
         "/api/v1/mail/blocks",
         {},
         R"({"address":"spam@example.org","unblock":1})"},
        {"newLabel",
         call([](MailService &s) { return s.newLabel("Work"); }),
         "POST",
         "/api/v1/mail/labels",
         {},
         R"({"name":"Work"})"},
        {"deleteLabel",
         call([](MailService &s) { return s.deleteLabel(3); }),
         "POST",
         "/api/v1/mail/labels/3/delete",
         {},
         "{}"},
        {"poll first",
         call([](MailService &s) { return s.poll(0); }),
         "GET",
         "/api/v1/mail/poll",
         {{"since", "0"}},
         {}},
        {"poll",
         call([](MailService &s) { return s.poll(1234567890123); }),
         "GET",
         "/api/v1/mail/poll",
         {{"since", "1234567890123"}},
         {}},
        {"gateway",
         call([](MailService &s) { return s.gateway(); }),
         "GET",
         "/api/v1/mail/admin/gateway",
         {},
         {}},
        {"saveGateway",
         call([](MailService &s) {
             // The expected text lists daily, enabled, smtp_port alphabetically although the call
             // names them in another order, because QJsonObject keeps its keys sorted when
             // serialised.
             return s.saveGateway({{"enabled", true}, {"smtp_port", 465}, {"daily", 50}});
         }),
         "POST",
         "/api/v1/mail/admin/gateway",
         {},
         R"({"daily":50,"enabled":true,"smtp_port":465})"},
        {"testGateway",
         call([](MailService &s) { return s.testGateway("ann@example.org"); }),
         "POST",
         "/api/v1/mail/admin/gateway/test",
         {},
         R"({"to":"ann@example.org"})"},
    };
    return all;
}

} // namespace

class TestMailService : public QObject
{
    Q_OBJECT

private slots:
    void endpoint_data();
    void endpoint();
    void attachmentMissing();
};

// One row per table entry, tagged with its name and carrying only the index, so the data column
// needs no metatype for Case.
void TestMailService::endpoint_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases()[i].name) << i;
}

void TestMailService::endpoint()
{
    QFETCH(int, index);
    const Case &expected = cases()[index];
    RecordingServer server;
    // Every request without a specific answer gets 200 with an empty JSON object, enough for each
    // call to finish; this test checks the request, not the parsed result.
    server.setFallback({200, "{}", {{"Content-Type", "application/json"}}});
    // svc holds a pointer to api, and api is declared first, so it is destroyed after svc.
    Api api(server.baseUrl());
    MailService svc(&api);

    // settle drives the task and exposes done and error; QTRY_VERIFY spins the event loop until
    // the reply has been handled or QTest's default timeout passes.
    auto result = settle(expected.call(svc));
    QTRY_VERIFY(result->done);
    QVERIFY(!result->error);

    // Exactly one request per call; an extra lookup or a retry would fail here.
    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest &sent = server.last();
    QCOMPARE(sent.method, expected.method);
    QCOMPARE(sent.path, expected.path);
    QCOMPARE(sent.query, expected.query);
    QCOMPARE(sent.body, expected.body);
    // Only POST carries a JSON body type; GET rows must send no Content-Type header at all.
    if (expected.method == "POST")
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    else
        QVERIFY(!sent.hasHeader("Content-Type"));
}

// A 404 whose body has a detail text still yields an ApiException with status 404, but the
// expected message is the service's own download text, not the server's detail.
void TestMailService::attachmentMissing()
{
    RecordingServer server;
    server.answer("GET", "/api/v1/mail/attachments/9", 404, R"({"detail":"Not found"})");
    Api api(server.baseUrl());
    MailService svc(&api);

    auto result = settle(svc.attachment(9));
    QTRY_VERIFY(result->done);
    const auto error = result->raised<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->status, 404);
    QCOMPARE(error->message, QStringLiteral("Could not download the file."));
}

// A QCoreApplication is enough here, since only the event loop and networking are used.
QTEST_GUILESS_MAIN(TestMailService)
#include "tst_mail_service.moc"
