#include "link/kelo_link_text.h"

#include <QTest>
#include <QTextDocument>

using Pieces = QList<KeloLinkPiece>;
Q_DECLARE_METATYPE(KeloLinkPiece)

namespace {
KeloLinkPiece plain(const QString &text)
{
    return {text, false};
}
KeloLinkPiece link(const QString &text)
{
    return {text, true};
}
} // namespace

namespace QTest {
template <> char *toString(const Pieces &pieces)
{
    QStringList parts;
    for (const auto &piece : pieces)
        parts << (piece.isLink ? QStringLiteral("link[%1]") : QStringLiteral("plain[%1]")).arg(piece.text);
    return qstrdup(parts.join(QStringLiteral(" ")).toUtf8().constData());
}
} // namespace QTest

class TestKeloLinkText : public QObject
{
    Q_OBJECT
private slots:
    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pieces>("expected");

        QTest::newRow("sentence ends in address and full stop")
            << "See https://zolmar.in/help."
            << Pieces{plain("See "), link("https://zolmar.in/help"), plain(".")};
        QTest::newRow("address in brackets then comma")
            << "the page (http://x.in/a_(b)), then"
            << Pieces{plain("the page ("), link("http://x.in/a_(b"), plain(")), then")};
        QTest::newRow("capitals are a link") << "HTTPS://ZOLMAR.IN/X" << Pieces{link("HTTPS://ZOLMAR.IN/X")};
        QTest::newRow("ftp is not a link") << "ftp://zolmar.in/x" << Pieces{plain("ftp://zolmar.in/x")};
        QTest::newRow("no scheme is not a link") << "www.zolmar.in" << Pieces{plain("www.zolmar.in")};
        QTest::newRow("danda ends the address")
            << QStringLiteral("देखें https://zolmar.in/x।")
            << Pieces{plain(QStringLiteral("देखें ")), link("https://zolmar.in/x"), plain(QStringLiteral("।"))};
        QTest::newRow("no address") << "just words" << Pieces{plain("just words")};
        QTest::newRow("empty text") << "" << Pieces{};
        QTest::newRow("two addresses one space")
            << "http://a.in http://b.in" << Pieces{link("http://a.in"), plain(" "), link("http://b.in")};
        QTest::newRow("double quote ends the address")
            << "\"http://a.in/x\"" << Pieces{plain("\""), link("http://a.in/x"), plain("\"")};
        QTest::newRow("less-than ends the address")
            << "<http://a.in/x>" << Pieces{plain("<"), link("http://a.in/x"), plain(">")};
        QTest::newRow("run of trailing punctuation")
            << "go to http://a.in/x?!]}'. now"
            << Pieces{plain("go to "), link("http://a.in/x"), plain("?!]}'. now")};
        QTest::newRow("query inside address is kept")
            << "http://a.in/x?y=1&z=2" << Pieces{link("http://a.in/x?y=1&z=2")};
        QTest::newRow("line break ends the address")
            << "http://a.in\nnext" << Pieces{link("http://a.in"), plain("\nnext")};
        QTest::newRow("no-break space ends the address")
            << QStringLiteral("http://a.in\u00A0next")
            << Pieces{link("http://a.in"), plain(QStringLiteral("\u00A0next"))};
        QTest::newRow("scheme without host") << "http://" << Pieces{plain("http://")};
    }

    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(Pieces, expected);
        const Pieces got = keloLinkPieces(text);
        QCOMPARE(got, expected);
        QString joined;
        for (const auto &piece : got)
            joined += piece.text;
        QCOMPARE(joined, text);
    }

    // A body is plain text: markup in it must come out as the same characters,
    // and only the addresses become anchors.
    void richTextShowsBodyVerbatim()
    {
        const QString body = QStringLiteral("<b>hi</b> & <img src=\"http://evil.in/x.png\">\n  two  spaces "
                                            "http://a.in/?q=<script>&r=\"x\"");
        const QString html = keloLinkRichText(keloLinkPieces(body));
        QTextDocument doc;
        doc.setHtml(html);
        QCOMPARE(doc.toPlainText()
                     .replace(QChar::LineSeparator, QLatin1Char('\n'))
                     .replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
                 body);
        QVERIFY(!html.contains(QStringLiteral("<img")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        QCOMPARE(html.count(QStringLiteral("<a href=")), 2);
    }
};

QTEST_MAIN(TestKeloLinkText)
#include "tst_kelo_link_text.moc"
