// The service's HTTP/1.1 transport against clients that misbehave: bare line feeds, pipelining without
// reading the answers, slow headers and bodies, idle connections, too many connections, and large
// bodies sent without a session. Each time, other clients must go on being served.
#include "local_service.h"
#include "service_client.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>

namespace {

// One connection that sends exactly the bytes it is given.
struct RawConnection
{
    QTcpSocket socket;
    // Every byte read on this connection accumulates here; tests inspect it and sometimes consume
    // from it.
    QByteArray received;

    bool open(quint16 port)
    {
        // Always connects to the loopback address; false after 5 s without a connection.
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        // Waits up to 5 s for the bytes to be written, so a partial request has left the client
        // before the test goes on.
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
    }
    // Reads until `enough` holds of what came; false if the connection closed or time ran out first.
    bool readUntil(const std::function<bool(const QByteArray &)> &enough, int timeoutMs = 10000)
    {
        // One deadline covers the whole call, not each wait.
        const QDeadlineTimer deadline(timeoutMs);
        // Data that arrived earlier is picked up before the first check, so a condition that is
        // already met returns at once.
        received += socket.readAll();
        while (!enough(received)) {
            // On timeout or a closed connection, whatever is left is read and the condition gets
            // one last check. enough may be called many times, and may itself consume from
            // received.
            if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
                return (received += socket.readAll(), enough(received));
            received += socket.readAll();
        }
        return true;
    }
    // Waits for the service to close the connection; what it sent before is in `received`.
    bool closedByService(int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        // waitForReadyRead also notices the close, which ends the loop; reading inside the loop
        // keeps what came before it.
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(deadline.remainingTime()));
            received += socket.readAll();
        }
        received += socket.readAll();
        // True once the socket has left the connected state.
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

// The statuses of the complete answers at the front of `buffer`, which loses them.
QList<int> takeAnswers(QByteArray &buffer)
{
    // An answer counts only when its head and its full Content-Length body are buffered. For
    // example, "HTTP/1.1 404 ...\r\nContent-Length: 20\r\n\r\n" followed by 20 bytes yields 404
    // and removes the head, the blank line and those 20 bytes.
    QList<int> statuses;
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return statuses;
        // Lowering the head makes the header name match in any case; 15 is the length of
        // "content-length:", and a head without that header means an empty body.
        const QByteArray head = buffer.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // An incomplete body leaves the buffer untouched for the next call.
        if (buffer.size() < end + 4 + length)
            return statuses;
        // The status is the three digits after "HTTP/1.1 " at the very front.
        statuses.append(buffer.mid(9, 3).toInt());
        buffer.remove(0, end + 4 + length);
    }
}

// Resident memory of a process, read from the VmRSS line of Linux's /proc status file and
// converted from kB to bytes; -1 if the file can't be read or has no such line.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// A complete request without Connection: close, so the connection stays open after its answer.
const QByteArray registryRequest = "GET /static/kelo-apps.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

} // namespace

class ServerTransport : public QObject
{
    Q_OBJECT
    LocalService _service;
    LocalService _quick;  // time limits of 300 ms
    LocalService _capped; // at most three connections
    std::unique_ptr<ServiceClient> _client;
    // Session cookie from one sign-in, shared by the tests that need a signed-in request.
    QByteArray _asha;

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        // Three services run side by side, so the short time limits and the connection cap affect
        // only the tests aimed at them.
        QVERIFY(_quick.start({"--request-timeout", "300", "--idle-timeout", "300"}));
        QVERIFY(_capped.start({"--max-connections", "3"}));
        _client = std::make_unique<ServiceClient>(_service.baseUrl());
        _asha = _client->signIn("asha", "asha-demo-1");
    }

    void bareLineFeeds_data()
    {
        QTest::addColumn<QByteArray>("request");
        // Each row uses a bare \n where \r\n is required; all must get 400 with Connection: close,
        // and then a closed connection.
        QTest::newRow("request line") << QByteArray("GET /static/kelo-apps.json HTTP/1.1\n\n");
        QTest::newRow("header line") << QByteArray("GET /static/kelo-apps.json HTTP/1.1\r\nHost: x\n\r\n");
        QTest::newRow("request line, nothing after it") << QByteArray("GET / HTTP/1.1\n");
    }
    void bareLineFeeds()
    {
        QFETCH(QByteArray, request);
        RawConnection raw;
        QVERIFY(raw.open(_service.port()));
        raw.send(request);
        QVERIFY(raw.closedByService());
        QVERIFY2(raw.received.startsWith("HTTP/1.1 400"), raw.received.left(60));
        QVERIFY(raw.received.contains("Connection: close"));
    }

    // Line feeds in a body are the client's data: a body that arrives with its head is read as sent.
    void lineFeedsInABodyAreData()
    {
        // The body holds bare line feeds; a 401 for the unknown user shows it was parsed as JSON
        // and not rejected as a malformed line.
        const QByteArray body = "{\"username\": \"nobody\",\n \"password\": \"x\"\n}";
        RawConnection raw;
        QVERIFY(raw.open(_service.port()));
        raw.send("POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                 "Content-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(raw.readUntil([](const QByteArray &received) { return received.contains("\r\n\r\n"); }));
        QVERIFY2(raw.received.startsWith("HTTP/1.1 401"), raw.received.left(60));
    }

    void pipelinedRequestsAnsweredInOrder()
    {
        RawConnection raw;
        QVERIFY(raw.open(_service.port()));
        // Four requests go in one write; the third, a login with an empty JSON object, is a 400.
        raw.send(registryRequest + "GET /api/v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n" +
                 "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}" +
                 registryRequest);
        QList<int> statuses;
        // Each call drains finished answers from the buffer, so statuses grows in arrival order.
        QVERIFY(raw.readUntil([&](const QByteArray &) {
            statuses += takeAnswers(raw.received);
            return statuses.size() >= 4;
        }));
        QCOMPARE(statuses, QList<int>({200, 404, 400, 200}));
    }

    // A client that sends request after request and never reads an answer is held back by TCP: the
    // service stops reading from it, its memory stays flat and everyone else is served meanwhile.
    void clientThatNeverReadsIsHeldBack()
    {
        constexpr int requests = 8000;
        // About 2550 bytes per request, so 8000 requests come to roughly 20 MB.
        const QByteArray padded =
            "GET /static/kelo-apps.json HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(2500, 'p') + "\r\n\r\n";
        const qint64 before = residentBytes(_service.processId());
        QVERIFY(before > 0);
        RawConnection greedy;
        QVERIFY(greedy.open(_service.port()));
        greedy.socket.write(padded.repeated(requests)); // 20 MB, sent as fast as the service takes it
        // While the greedy client's writes are pending, signed-in requests from another connection
        // must all succeed.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(_client->get("/api/v1/mail/me", _asha).status, 200);
        // Bytes still waiting on the client side show that the service hasn't taken the whole
        // stream.
        QVERIFY(greedy.socket.bytesToWrite() > 0);
        const qint64 growth = residentBytes(_service.processId()) - before;
        // Memory growth must stay under 24 MiB while the 20 MB is outstanding.
        QVERIFY2(growth < 24 * 1024 * 1024, qPrintable(QString::number(growth)));

        int answered = 0;
        QVERIFY(greedy.readUntil(
            [&](const QByteArray &) {
                for (const int status : takeAnswers(greedy.received))
                    answered += status == 200 ? 1 : 1000000;
                return answered >= requests;
            },
            60000));
        QCOMPARE(answered, requests);
    }

    // Clients stuck half-way through a request do not hold up anybody else.
    void stalledClientsDoNotHoldUpOthers_data()
    {
        QTest::addColumn<QByteArray>("partial");
        QTest::newRow("half a header")
            << QByteArray("GET /static/kelo-apps.json HTTP/1.1\r\nHost: x\r\nX-Sl");
        QTest::newRow("half a body") << QByteArray(
            "POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{\"us");
        QTest::newRow("request line only") << QByteArray("GET /static/kelo-apps.json HTTP/1.1\r\n");
    }
    void stalledClientsDoNotHoldUpOthers()
    {
        QFETCH(QByteArray, partial);
        // Twenty connections each stop mid-request on the default service, which has no short time
        // limits.
        std::array<RawConnection, 20> stalled;
        for (RawConnection &raw : stalled) {
            QVERIFY(raw.open(_service.port()));
            raw.send(partial);
        }
        // Other clients must still be answered at once.
        QCOMPARE(_client->get("/api/v1/mail/threads?view=inbox", _asha).status, 200);
        QCOMPARE(_client->get("/api/v1/mail/poll?since=0", _asha).status, 200);
        // The stalled connections stay open and have been sent nothing.
        for (RawConnection &raw : stalled) {
            QCOMPARE(raw.socket.state(), QAbstractSocket::ConnectedState);
            QVERIFY(raw.socket.readAll().isEmpty());
        }
    }

    void timeLimits_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer");
        // Every row goes to the service with 300 ms limits. An unfinished head or body ends in
        // 408. An idle kept-alive connection is closed after its 200 without a second answer.
        QTest::newRow("headers never finish")
            << QByteArray("GET /static/kelo-apps.json HTTP/1.1\r\nHost: x\r\n") << QByteArray("HTTP/1.1 408");
        QTest::newRow("body never finishes")
            << QByteArray("POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{")
            << QByteArray("HTTP/1.1 408");
        QTest::newRow("kept alive, then idle") << registryRequest << QByteArray("HTTP/1.1 200");
    }
    void timeLimits()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        RawConnection raw;
        QVERIFY(raw.open(_quick.port()));
        raw.send(request);
        QVERIFY(raw.closedByService());
        QVERIFY2(raw.received.startsWith(answer), raw.received.left(60));
        // Exactly one status line: a timeout after a complete answer must not add a 408.
        QCOMPARE(raw.received.count("HTTP/1.1 "), 1);
    }

    // A byte now and then does not keep a request alive: its headers have one time limit in all.
    void tricklingHeadersAreCutOff()
    {
        RawConnection raw;
        QVERIFY(raw.open(_quick.port()));
        // About 270 bytes are sent one at a time, each followed by up to 50 ms of waiting, which
        // takes far longer than the 300 ms limit.
        const QByteArray request =
            "GET /static/kelo-apps.json HTTP/1.1\r\nHost: x\r\nX-Slow: " + QByteArray(200, 's') + "\r\n\r\n";
        qsizetype sent = 0;
        // Stops once anything comes back or the service hangs up.
        while (sent < request.size() && raw.received.isEmpty() &&
               raw.socket.state() == QAbstractSocket::ConnectedState) {
            raw.send(request.mid(sent++, 1));
            if (raw.socket.waitForReadyRead(50))
                raw.received += raw.socket.readAll();
        }
        QVERIFY(raw.closedByService());
        QVERIFY2(raw.received.startsWith("HTTP/1.1 408"), raw.received.left(60));
        // The request was cut off before its last byte was sent.
        QVERIFY(sent < request.size());
    }

    void largeBodyNeedsASessionFirst_data()
    {
        // Only the head is sent; the declared bodies are 20000000 and 900000 bytes.
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("upload without a cookie") << QByteArray(
            "POST /api/v1/mail/attachments HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 20000000\r\n\r\n");
        QTest::newRow("upload with an unknown token") << QByteArray(
            "POST /api/v1/mail/attachments HTTP/1.1\r\nHost: x\r\nCookie: kelo_session=AAAA\r\n"
            "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 20000000\r\n\r\n");
        QTest::newRow("large JSON without a cookie")
            << QByteArray("POST /api/v1/auth/login HTTP/1.1\r\nHost: x\r\n"
                          "Content-Type: application/json\r\nContent-Length: 900000\r\n\r\n");
    }
    void largeBodyNeedsASessionFirst()
    {
        QFETCH(QByteArray, head);
        RawConnection raw;
        QVERIFY(raw.open(_service.port()));
        raw.send(head); // and not a byte of the body
        // The 401 with Connection: close must come on the head alone, so the service decides
        // before reading any body.
        QVERIFY(raw.readUntil([](const QByteArray &got) { return got.contains("\r\n\r\n"); }));
        QVERIFY2(raw.received.startsWith("HTTP/1.1 401"), raw.received.left(60));
        QVERIFY(raw.received.contains("Connection: close"));
    }

    void connectionCap()
    {
        // Three connections hold every place on the capped service, each with a request line that
        // never finishes.
        std::array<RawConnection, 3> busy;
        for (RawConnection &raw : busy) {
            QVERIFY(raw.open(_capped.port()));
            raw.send("GET /static/kelo-apps.json HTTP/1.1\r\n");
        }
        RawConnection refused;
        // The fourth connection is accepted by TCP but answered 503 with Retry-After: 1, and then
        // closed.
        QVERIFY(refused.open(_capped.port()));
        QVERIFY(refused.closedByService());
        QVERIFY2(refused.received.startsWith("HTTP/1.1 503"), refused.received.left(60));
        QVERIFY(refused.received.contains("Retry-After: 1"));

        // A place that frees up is taken by the next client.
        busy[0].socket.abort();
        // Aborting one busy connection frees its place. The service may notice late, so the
        // attempt is retried for up to 10 s, each try on a fresh socket.
        RawConnection next;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                next.socket.abort();
                next.received.clear();
                // The comma expression sends the request inside the chain; a try passes only on a
                // 200 head within 2 s.
                return next.open(_capped.port()) && (next.send(registryRequest), true) &&
                       next.readUntil([](const QByteArray &got) { return got.contains("\r\n\r\n"); }, 2000) &&
                       next.received.startsWith("HTTP/1.1 200");
            }(),
            10000);

        // Kept-alive connections with nothing under way make room for newcomers, oldest first.
        for (RawConnection *raw : {&busy[1], &busy[2]}) {
            // Finishing the heads leaves busy[1] and busy[2] answered and kept alive, with nothing
            // under way.
            raw->send("Host: x\r\n\r\n");
            QVERIFY(raw->readUntil([](const QByteArray &got) { return got.startsWith("HTTP/1.1 200"); }));
        }
        // All three places are now held by next, busy[1] and busy[2]; the newcomer must still be
        // served.
        RawConnection newcomer;
        QVERIFY(newcomer.open(_capped.port()));
        newcomer.send(registryRequest);
        QVERIFY(newcomer.readUntil([](const QByteArray &got) { return got.contains("\r\n\r\n"); }));
        QVERIFY2(newcomer.received.startsWith("HTTP/1.1 200"), newcomer.received.left(60));
        // Room is made by closing busy[1], opened before busy[2], which stays connected.
        QVERIFY(busy[1].closedByService());
        QCOMPARE(busy[2].socket.state(), QAbstractSocket::ConnectedState);
    }
};

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ServerTransport)
#include "tst_server_transport.moc"
