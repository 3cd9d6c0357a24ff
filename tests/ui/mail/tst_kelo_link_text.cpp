/*
 * Tests two pieces of text handling. keloLinkPieces splits text into plain and link pieces.
 * KeloTapTextState keeps text as blocks of whole lines, fills a QTextDocument with one block, and
 * maps selections made in the shown text back to the text as given. The pieces rows pin where an
 * http or https address starts and ends, and each row also checks that the pieces joined give the
 * input back unchanged. The block tests cover line-ending normalisation, the blockSize and
 * longLine limits, and copying selections with their original CR LF endings.
 */
#include "link/kelo_link_text.h"
#include "link/kelo_tap_text.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using Pieces = QList<KeloLinkPiece>;
// Registers the piece type with the meta-type system so that a Pieces column can carry it through
// QTest's data tables.
Q_DECLARE_METATYPE(KeloLinkPiece)

namespace {
// plain and link build a piece in aggregate order: text first, then the link flag.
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
// QCOMPARE prints failing Pieces through this, one piece at a time as link[...] or plain[...],
// separated by spaces. QTest frees the returned string with delete[], hence qstrdup.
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

        // The full stop after the address is not part of the link.
        QTest::newRow("sentence ends in address and full stop")
            << "See https://zolmar.in/help."
            << Pieces{plain("See "), link("https://zolmar.in/help"), plain(".")};
        // Closing brackets at the end are stripped even though the address opened one. The link
        // stops at "a_(b" and both ")" go to the plain text.
        QTest::newRow("address in brackets then comma")
            << "the page (http://x.in/a_(b)), then"
            << Pieces{plain("the page ("), link("http://x.in/a_(b"), plain(")), then")};
        // The scheme matches whatever its case, and the rest keeps its capitals.
        QTest::newRow("capitals are a link") << "HTTPS://ZOLMAR.IN/X" << Pieces{link("HTTPS://ZOLMAR.IN/X")};
        QTest::newRow("ftp is not a link") << "ftp://zolmar.in/x" << Pieces{plain("ftp://zolmar.in/x")};
        QTest::newRow("no scheme is not a link") << "www.zolmar.in" << Pieces{plain("www.zolmar.in")};
        // A danda after the address ends it just as a full stop does.
        QTest::newRow("danda ends the address")
            << QStringLiteral("देखें https://zolmar.in/x।")
            << Pieces{plain(QStringLiteral("देखें ")), link("https://zolmar.in/x"), plain(QStringLiteral("।"))};
        QTest::newRow("no address") << "just words" << Pieces{plain("just words")};
        // Empty text gives no pieces at all, not one empty plain piece.
        QTest::newRow("empty text") << "" << Pieces{};
        QTest::newRow("two addresses one space")
            << "http://a.in http://b.in" << Pieces{link("http://a.in"), plain(" "), link("http://b.in")};
        QTest::newRow("double quote ends the address")
            << "\"http://a.in/x\"" << Pieces{plain("\""), link("http://a.in/x"), plain("\"")};
        QTest::newRow("less-than ends the address")
            << "<http://a.in/x>" << Pieces{plain("<"), link("http://a.in/x"), plain(">")};
        // A whole run of trailing marks is cut, from "?" through the closing quote and full stop.
        QTest::newRow("run of trailing punctuation")
            << "go to http://a.in/x?!]}'. now"
            << Pieces{plain("go to "), link("http://a.in/x"), plain("?!]}'. now")};
        // "?", "=" and "&" are kept when more address characters follow them.
        QTest::newRow("query inside address is kept")
            << "http://a.in/x?y=1&z=2" << Pieces{link("http://a.in/x?y=1&z=2")};
        // A line break ends the address, and so does a no-break space in the next row.
        QTest::newRow("line break ends the address")
            << "http://a.in\nnext" << Pieces{link("http://a.in"), plain("\nnext")};
        QTest::newRow("no-break space ends the address")
            << QStringLiteral("http://a.in\u00A0next")
            << Pieces{link("http://a.in"), plain(QStringLiteral("\u00A0next"))};
        // A scheme with nothing after it is not a link.
        QTest::newRow("scheme without host") << "http://" << Pieces{plain("http://")};
    }

    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(Pieces, expected);
        // Joining the pieces back checks that the split loses and duplicates no character,
        // whatever the expected pieces are.
        const Pieces got = keloLinkPieces(text);
        QCOMPARE(got, expected);
        QString joined;
        for (const auto &piece : got)
            joined += piece.text;
        QCOMPARE(joined, text);
    }

    // A body is plain text: markup in it comes out as the same characters, and
    // only the addresses become anchors.
    void bodyShownVerbatim()
    {
        // The body mixes markup, an ampersand, a line break, doubled spaces and a query holding
        // "<" and quotes. Each must reach the document as literal characters.
        const QString body = QStringLiteral("<b>hi</b> & <img src=\"http://evil.in/x.png\">\n  two  spaces "
                                            "http://a.in/?q=<script>&r=\"x\"");
        KeloTapTextState blocks;
        blocks.setText(body);
        // The body holds two lines but is far shorter than a block, so it stays in one block.
        QCOMPARE(blocks.blockCount(), 1);
        QTextDocument document;
        // Fills the document with block 0 only, which here is the whole body.
        blocks.fill(&document, 0);
        QCOMPARE(document.toPlainText(), body);
        int anchors = 0;
        for (auto block = document.begin(); block != document.end(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                anchors += it.fragment().charFormat().isAnchor() ? 1 : 0;
        }
        // Two anchored fragments are expected, one per http address: the one inside the img tag
        // and the one at the end.
        QCOMPARE(anchors, 2);
    }

    // Blocks hold whole lines of about blockSize characters; joined by line
    // breaks they give the text back with its line endings normalised.
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("rows");
        // 99 letters plus the line break make 100 characters per line.
        const QString line = QString(QLatin1Char('x')).repeated(99);
        const QString hundredLines = QStringList(100, line).join(QLatin1Char('\n'));
        // Empty text gives no blocks, so the loop below reads nothing.
        QTest::newRow("empty") << QString() << QString() << 0;
        QTest::newRow("one line") << "hello"
                                  << "hello" << 1;
        // CR LF and a lone CR both become LF, and the final LF is kept.
        QTest::newRow("CR LF and lone CR") << "a\r\nb\rc\n"
                                           << "a\nb\nc\n"
                                           << 1;
        // A hundred such lines give ten blocks here, ten lines per block.
        QTest::newRow("a hundred lines of 100") << hundredLines << hundredLines << 10;
        // Ten lines and a final break give two blocks. Joined by a break to match the text, the
        // second block must be empty, so the trailing break stands as a block of its own.
        QTest::newRow("ending in a line break at a block end")
            << QStringList(10, line).join(QLatin1Char('\n')) + QLatin1Char('\n')
            << QStringList(10, line).join(QLatin1Char('\n')) + QLatin1Char('\n') << 2;
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, rows);
        KeloTapTextState state;
        state.setText(text);
        QCOMPARE(state.blockCount(), rows);
        QStringList texts;
        for (int row = 0; row < rows; ++row) {
            texts << state.blockText(row);
            // No block goes over blockSize, whatever the row.
            QVERIFY(state.blockLength(row) <= KeloTapTextState::blockSize);
        }
        QCOMPARE(texts.join(QLatin1Char('\n')), shown);
    }

    // A line longer than a block is cut at white space; nothing is lost.
    void longLineIsCutAtWhiteSpace()
    {
        // 2000 repeats of "word " make 10000 characters with no line break.
        const QString text = QStringLiteral("word ").repeated(2000);
        KeloTapTextState state;
        state.setText(text);
        QVERIFY(state.blockCount() > 1);
        QString joined;
        for (int row = 0; row < state.blockCount(); ++row) {
            // Pieces of a cut line are bounded by longLine, not by blockSize.
            QVERIFY(state.blockLength(row) <= KeloTapTextState::longLine);
            // Every piece but the last ends in the space it was cut after.
            QVERIFY(state.blockText(row).endsWith(QLatin1Char(' ')) || row == state.blockCount() - 1);
            joined += state.blockText(row);
        }
        // Joined with no separator the pieces give the text back, so the cut drops no space.
        QCOMPARE(joined, text);
    }

    // Selections are made in the shown text and copied from the text as given.
    void selectionMapsToTheGivenText_data()
    {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("fromPosition");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toPosition");
        QTest::addColumn<QString>("selected");
        // Two blocks: "aaa…\r\n" lines of 100, then "tail\r\nend".
        QTest::newRow("inside a line") << 0 << 1 << 0 << 3 << "aa";
        // Shown position 99 is the line break: one character in the shown text, copied as "\r\n".
        // Positions 98 to 102 therefore give "a\r\naa".
        QTest::newRow("over a line end") << 0 << 98 << 0 << 102 << "a\r\naa";
        // The same ends given end first give the same text, so the order of the ends does not
        // matter.
        QTest::newRow("backwards") << 0 << 102 << 0 << 98 << "a\r\naa";
        // Block 0 shows ten 99-letter lines and nine breaks, 999 characters, so 998 is its last
        // letter. The break between the blocks is copied as "\r\n".
        QTest::newRow("across blocks") << 0 << 998 << 1 << 4 << "a\r\ntail";
        // 99 lies past the 8 characters of "tail\nend", and the copy stops at the end of the text.
        QTest::newRow("to the end") << 1 << 4 << 1 << 99 << "\r\nend";
    }

    void selectionMapsToTheGivenText()
    {
        QFETCH(int, fromRow);
        QFETCH(int, fromPosition);
        QFETCH(int, toRow);
        QFETCH(int, toPosition);
        QFETCH(QString, selected);
        // Ten lines of 99 letters joined by CR LF, then "\r\ntail\r\nend"; the shown text uses LF
        // instead.
        const QString text =
            QStringList(10, QString(QLatin1Char('a')).repeated(99)).join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\ntail\r\nend");
        KeloTapTextState state;
        state.setText(text);
        QCOMPARE(state.blockCount(), 2);
        QSignalSpy changed(&state, &KeloTapTextState::selectionChanged);
        state.startSelection(fromRow, fromPosition);
        // Starting a selection alone selects nothing. Together with the extend, exactly one
        // selectionChanged is expected.
        QVERIFY(!state.hasSelection());
        state.extendSelection(toRow, toPosition);
        QVERIFY(state.hasSelection());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.selectedText(), selected);
        state.selectAll();
        // selectAll copies the whole given text, CR LF endings included.
        QCOMPARE(state.selectedText(), text);
        state.clearSelection();
        QVERIFY(!state.hasSelection());
    }
};

QTEST_MAIN(TestKeloLinkText)
#include "tst_kelo_link_text.moc"
