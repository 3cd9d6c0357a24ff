/*
 * Checks the text helpers that turn byte counts into sizes and server stamps into list and detail
 * times. Stamps pass through utc, which yields a UTC QDateTime or nothing. mailTime and
 * mailTimeFull then render them in the UTC+05:30 zone that the expected strings assume. Tests that
 * depend on today fix the clock with setClockForTesting, and cleanup clears it and resets the
 * language after every row.
 */
#include "i18n/i18n.h"
#include "utils/fmt.h"
#include "utils/ist.h"

#include <QTest>

namespace {

// Every call in this file passes a trailing Z, so the result is a UTC instant, used either as an
// expected value or as a fixed now.
QDateTime at(const char *isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate);
}

} // namespace

class TestFmt : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        setClockForTesting({});
        appLang().setValue("en");
    }

    // Below 1024 the count shows as is, kilobytes round to whole numbers, and from 1048576 (1024 ×
    // 1024) megabytes keep one decimal. So 1536 / 1024 = 1.5 rounds up to 2 KB, 1535 / 1024 ≈
    // 1.499 gives 1 KB, and 1048575 stays in kilobytes yet rounds to 1024 KB.
    void fileSizes_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << "0 B";
        QTest::newRow("512") << 512.0 << "512 B";
        QTest::newRow("1023") << 1023.0 << "1023 B";
        QTest::newRow("fractional bytes") << 2.5 << "2.5 B";
        QTest::newRow("1024") << 1024.0 << "1 KB";
        QTest::newRow("1536 rounds half up") << 1536.0 << "2 KB";
        QTest::newRow("1535") << 1535.0 << "1 KB";
        QTest::newRow("1048575") << 1048575.0 << "1024 KB";
        QTest::newRow("1048576") << 1048576.0 << "1.0 MB";
        QTest::newRow("1.5 MiB") << 1572864.0 << "1.5 MB";
        QTest::newRow("20 MiB") << 20971520.0 << "20.0 MB";
    }

    void fileSizes()
    {
        QFETCH(double, bytes);
        QFETCH(QString, expected);
        QCOMPARE(fileSize(bytes), expected);
    }

    // _two pads with a leading zero to at least two digits and never cuts a longer number.
    void twoDigits()
    {
        QCOMPARE(_two(0), QString("00"));
        QCOMPARE(_two(5), QString("05"));
        QCOMPARE(_two(42), QString("42"));
        QCOMPARE(_two(123), QString("123"));
    }

    // Every accepted form must land on one UTC instant. No zone means UTC, and 01:30+05:30 on 11
    // Mar becomes 20:00 on 10 Mar. A bare date means midnight UTC, and .250123 keeps 250 ms.
    void stampsReadAsUtc_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime evening = at("2025-03-10T20:00:00Z");
        QTest::newRow("no zone") << "2025-03-10T20:00:00" << evening;
        QTest::newRow("Z") << "2025-03-10T20:00:00Z" << evening;
        QTest::newRow("+00:00") << "2025-03-10T20:00:00+00:00" << evening;
        QTest::newRow("space separator") << "2025-03-10 20:00:00" << evening;
        QTest::newRow("no seconds") << "2025-03-10T20:00" << evening;
        QTest::newRow("fraction") << "2025-03-10T20:00:00.250123" << evening.addMSecs(250);
        QTest::newRow("Indian offset") << "2025-03-11T01:30:00+05:30" << evening;
        QTest::newRow("date alone") << "2025-03-10" << at("2025-03-10T00:00:00Z");
    }

    void stampsReadAsUtc()
    {
        QFETCH(QString, stamp);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> read = utc(QJsonValue(stamp));
        QVERIFY(read.has_value());
        QCOMPARE(*read, expected);
        // The spec itself must be UTC, since QDateTimes in different specs compare equal by
        // instant yet format differently.
        QCOMPARE(read->timeSpec(), Qt::UTC);
    }

    // Now is 04:30 UTC, which is 10:00 locally, and the stamp 20:00 UTC is 01:30 on the next local
    // day. On the same local day only the time shows, on a later day that year the day and month,
    // and in another year a dd/MM/yy date. All three spellings of the stamp must agree.
    void mailTimeAgainstNow_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const QDateTime sameDay = at("2025-03-11T04:30:00Z"); // 11 Mar 2025, 10:00 in India
        const QDateTime nextDay = at("2025-03-12T04:30:00Z");
        const QDateTime nextYear = at("2026-01-05T04:30:00Z");
        for (const char *stamp :
             {"2025-03-10T20:00:00", "2025-03-10T20:00:00Z", "2025-03-10T20:00:00+00:00"}) {
            QTest::addRow("%s, same day", stamp) << stamp << sameDay << "01:30";
            QTest::addRow("%s, next day", stamp) << stamp << nextDay << "11 Mar";
            QTest::addRow("%s, next year", stamp) << stamp << nextYear << "11/03/25";
        }
        QTest::newRow("day without padding") << "2025-01-05T03:35:00Z" << sameDay << "5 Jan";
        QTest::newRow("padded older date") << "2024-01-05T03:35:00Z" << sameDay << "05/01/24";
        // At 18:00 UTC it is 23:30 locally. 18:29 UTC is still that local day and shows 23:59,
        // while 18:30 UTC is local midnight of 11 Mar, so days follow the local calendar.
        QTest::newRow("day changes at 18:30 UTC")
            << "2025-03-10T18:29:00Z" << at("2025-03-10T18:00:00Z") << "23:59";
        QTest::newRow("UTC day already India's next")
            << "2025-03-10T18:30:00Z" << at("2025-03-10T18:00:00Z") << "11 Mar";
    }

    void mailTimeAgainstNow()
    {
        QFETCH(QString, stamp);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        // The lambda captures now by value, so the clock stays valid after this row's locals are
        // gone.
        setClockForTesting([now] { return now; });
        QCOMPARE(mailTime(QJsonValue(stamp)), expected);
        QCOMPARE(mailTimeFull(QJsonValue(stamp)).isEmpty(), false);
    }

    // The long form never depends on now. 21:35 UTC on 4 Jan crosses local midnight to 03:05 on 5
    // Jan, and a bare date, read as midnight UTC, shows 05:30.
    void fullTimeIgnoresNow_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::newRow("same day") << at("2025-03-11T04:30:00Z");
        QTest::newRow("next year") << at("2026-06-01T00:00:00Z");
    }

    void fullTimeIgnoresNow()
    {
        QFETCH(QDateTime, now);
        setClockForTesting([now] { return now; });
        QCOMPARE(mailTimeFull(QJsonValue("2025-03-10T20:00:00")), QString("11 Mar 2025, 01:30"));
        QCOMPARE(mailTimeFull(QJsonValue("2025-01-04T21:35:00Z")), QString("5 Jan 2025, 03:05"));
        QCOMPARE(mailTimeFull(QJsonValue("2025-03-10")), QString("10 Mar 2025, 05:30"));
    }

    // Each row must make utc return nothing and both renderers return an empty string, never a
    // guessed time.
    void unreadableStampsShowNothing_data()
    {
        QTest::addColumn<QJsonValue>("stamp");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("words") << QJsonValue("yesterday");
        QTest::newRow("no such month") << QJsonValue("2025-13-01T00:00:00");
        QTest::newRow("no such day") << QJsonValue("2025-02-30T10:00:00");
        QTest::newRow("hour 25") << QJsonValue("2025-02-03T25:00:00");
        QTest::newRow("a number") << QJsonValue(1741636800);
        QTest::newRow("negative offset") << QJsonValue("2025-03-10T20:00:00-05:00");
    }

    void unreadableStampsShowNothing()
    {
        QFETCH(QJsonValue, stamp);
        QVERIFY(!utc(stamp).has_value());
        QCOMPARE(mailTime(stamp), QString());
        QCOMPARE(mailTimeFull(stamp), QString());
    }

    void monthNameFollowsTheLanguage()
    {
        initI18n(nullptr, QStringLiteral(":/assets/i18n.json"));
        setLang("hi");
        const QString march = t("Mar");
        // Proves the Hindi table has the key, so the comparisons below cannot pass on English
        // text.
        QVERIFY(march != "Mar");
        QCOMPARE(mailTimeFull(QJsonValue("2025-03-10T20:00:00")), "11 " + march + " 2025, 01:30");
        setClockForTesting([] { return at("2025-03-12T04:30:00Z"); });
        QCOMPARE(mailTime(QJsonValue("2025-03-10T20:00:00")), "11 " + march);
    }
};

QTEST_GUILESS_MAIN(TestFmt)
#include "tst_fmt.moc"
