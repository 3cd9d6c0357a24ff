// Every text the app passes to qsTr(), tr(), t() or rt() as a literal, or marks
// with QT_TR_NOOP / QT_TRANSLATE_NOOP for a later lookup, must have a
// translation in each of the sixteen catalogues of app/assets/i18n.json.
//
// The source tree is scanned when the test runs, so a screen added later is
// checked without anyone extending this file. Texts that only reach t() through
// a variable (the service's own messages, say) cannot be seen here; texts of
// our own that take that road are marked with QT_TR_NOOP where they are written.
//
// rt() texts of the suite link count as translated for a language when the
// link's own table (keloLinkTexts, reached through rt() itself) translates them
// or the catalogue does.
#include "i18n/i18n.h"

#if __has_include("link/kelo_link.h")
#include "link/kelo_link.h"
#define SUITE_TEXTS_BUILT_IN 1
#endif

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const QString sourceDir = QStringLiteral(ZOLMAR_SOURCE_DIR);
// Folders whose files make up what the user sees.
const QStringList scannedFolders{QStringLiteral("app"), QStringLiteral("runner")};

struct Place
{
    QString file;
    int line = 0;
    QString call;
};

struct Text
{
    QString text;
    QList<Place> places;

    [[nodiscard]] bool onlyThroughRt() const
    {
        return std::all_of(places.begin(), places.end(), [](const Place &p) { return p.call == u"rt"; });
    }
    [[nodiscard]] QString where() const
    {
        QStringList list;
        for (const Place &p : places)
            list << QStringLiteral("%1:%2 %3()").arg(p.file).arg(p.line).arg(p.call);
        return list.join(QStringLiteral(", "));
    }
};

// The source with every comment blanked out (line breaks kept, so line numbers
// still hold) and every string and character literal left as it is.
QString withoutComments(const QString &source)
{
    QString out = source;
    enum class State { Code, Line, Block, Quoted } state = State::Code;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (state) {
        case State::Code:
            if (c == u'/' && next == u'/') {
                state = State::Line;
                out[i] = u' ';
            } else if (c == u'/' && next == u'*') {
                state = State::Block;
                out[i] = u' ';
            } else if (c == u'"' || c == u'\'' || c == u'`') {
                state = State::Quoted;
                quote = c;
            }
            break;
        case State::Line:
            if (c == u'\n')
                state = State::Code;
            else
                out[i] = u' ';
            break;
        case State::Block:
            if (c == u'*' && next == u'/') {
                out[i] = u' ';
                out[i + 1] = u' ';
                ++i;
                state = State::Code;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        case State::Quoted:
            if (c == u'\\')
                ++i;
            else if (c == quote || (c == u'\n' && quote != u'`'))
                state = State::Code;
            break;
        }
    }
    return out;
}

QString unescaped(QStringView body)
{
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != u'\\' || i + 1 == body.size()) {
            text += body[i];
            continue;
        }
        const QChar c = body[++i];
        if (c == u'n') {
            text += u'\n';
        } else if (c == u't') {
            text += u'\t';
        } else if (c == u'u' && i + 4 < body.size()) {
            text += QChar(body.mid(i + 1, 4).toUShort(nullptr, 16));
            i += 4;
        } else {
            text += c;
        }
    }
    return text;
}

// One literal argument at `pos` (after blanks and an optional QStringLiteral,
// QLatin1String or u prefix; adjacent C++ literals joined), or nothing when the
// argument is not a plain literal.
std::optional<QString> literalAt(const QString &code, qsizetype pos)
{
    static const QRegularExpression wrapper(QStringLiteral(
        "\\G\\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QByteArrayLiteral)\\s*\\()?\\s*"));
    static const QRegularExpression literal(
        QStringLiteral("\\G(?:u8|u|L)?(\"(?:[^\"\\\\\\n]|\\\\.)*\"|'(?:[^'\\\\\\n]|\\\\.)*')\\s*"));
    static const QRegularExpression end(QStringLiteral("\\G(?:_s)?\\s*[),]"));

    pos =
        wrapper
            .match(code, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
            .capturedEnd();
    QString text;
    bool any = false;
    for (;;) {
        const auto piece = literal.match(code, pos, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption);
        if (!piece.hasMatch())
            break;
        const QString quoted = piece.captured(1);
        // In C++ a single-quoted literal is one character, never a text.
        if (quoted.startsWith(u'\'') && quoted.size() <= 4)
            return std::nullopt;
        text += unescaped(QStringView(quoted).mid(1, quoted.size() - 2));
        any = true;
        pos = piece.capturedEnd();
    }
    const bool closes =
        end.match(code, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch();
    if (!any || !closes)
        return std::nullopt;
    return text;
}

// (text, line, call) for every literal text of one source file.
QList<std::tuple<QString, int, QString>> extract(const QString &source)
{
    static const QRegularExpression call(
        QStringLiteral("(?<![\\w.$>:])(qsTr|tr|t|rt|QT_TR_NOOP|QT_TRANSLATE_NOOP)\\s*\\("));
    static const QRegularExpression firstArgument(QStringLiteral("\\G\\s*\"(?:[^\"\\\\\\n]|\\\\.)*\"\\s*,"));
    const QString code = withoutComments(source);
    QList<std::tuple<QString, int, QString>> found;
    for (auto it = call.globalMatch(code); it.hasNext();) {
        const auto match = it.next();
        qsizetype pos = match.capturedEnd();
        // QT_TRANSLATE_NOOP(context, text): the text is the second argument.
        if (match.captured(1) == u"QT_TRANSLATE_NOOP") {
            const auto context = firstArgument.match(code, pos, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
            if (!context.hasMatch())
                continue;
            pos = context.capturedEnd();
        }
        if (const auto text = literalAt(code, pos); text && !text->isEmpty()) {
            const int line = int(code.left(match.capturedStart()).count(u'\n')) + 1;
            const QString name =
                match.captured(1).startsWith(u"QT_") ? QStringLiteral("t") : match.captured(1);
            found.append({*text, line, name});
        }
    }
    return found;
}

// Every literal text of the app's sources, with the places it is used.
QMap<QString, Text> scanTree()
{
    QMap<QString, Text> texts;
    const QDir root(sourceDir);
    for (const QString &folder : scannedFolders) {
        QDirIterator files(root.filePath(folder), {"*.cpp", "*.h", "*.qml", "*.js"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString relative = root.relativeFilePath(path);
            for (const auto &[text, line, name] : extract(QString::fromUtf8(file.readAll()))) {
                Text &entry = texts[text];
                entry.text = text;
                entry.places.append({relative, line, name});
            }
        }
    }
    return texts;
}

QJsonObject catalogue()
{
    QFile file(QDir(sourceDir).filePath(QStringLiteral("app/assets/i18n.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The suite link's own translation of `text` into `lang`, when it has one.
bool suiteTableTranslates(const QString &text, const QString &lang)
{
#ifdef SUITE_TEXTS_BUILT_IN
    appLang().setValue(lang);
    const bool translated = rt(text) != t(text);
    appLang().setValue(QStringLiteral("en"));
    return translated;
#else
    Q_UNUSED(text)
    Q_UNUSED(lang)
    return false;
#endif
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void extraction_data();
    void extraction();
    void treeIsScanned();
    void everyTextIsTranslated_data();
    void everyTextIsTranslated();
};

void TestCatalogue::initTestCase()
{
    initI18n(nullptr, QDir(sourceDir).filePath(QStringLiteral("app/assets/i18n.json")));
}

// Each text found, written "line call text".
void TestCatalogue::extraction_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("qml qsTr") << "Text { text: qsTr(\"Sign in\") }" << QStringList{"1 qsTr Sign in"};
    QTest::newRow("qml single quotes")
        << "Text {\n  text: qsTr('It\\'s here')\n}" << QStringList{"2 qsTr It's here"};
    QTest::newRow("cpp QStringLiteral") << "x = t(QStringLiteral(\"Mail\"));" << QStringList{"1 t Mail"};
    QTest::newRow("cpp QLatin1String and plain")
        << "a(t(QLatin1String(\"Open\")), t(\"Undo\"));" << QStringList{"1 t Open", "1 t Undo"};
    QTest::newRow("adjacent literals")
        << "t(QStringLiteral(\"Could not \"\n  \"send.\"))" << QStringList{"1 t Could not send."};
    QTest::newRow("escapes and unicode") << "t(u\"Say \\\"hi\\\" \\u2014 now\"_s)"
                                         << QStringList{QStringLiteral("1 t "
                                                                       "Say \"hi\" \u2014 now")};
    QTest::newRow("suite text") << "label = rt(QStringLiteral(\"Apps\"));" << QStringList{"1 rt Apps"};
    QTest::newRow("marked for later")
        << "const char *names[] = {QT_TR_NOOP(\"Jan\"),\n QT_TRANSLATE_NOOP(\"ist\", \"Feb\")};"
        << QStringList{"1 t Jan", "2 t Feb"};
    QTest::newRow("arguments after the text")
        << "qsTr(\"%1 new\").arg(n); qsTr(\"Open\", \"menu\")" << QStringList{"1 qsTr %1 new", "1 qsTr Open"};
    QTest::newRow("comments are not code")
        << "// qsTr(\"Gone\")\n/* t(QStringLiteral(\"Also gone\"))\n */ t(\"Kept\")"
        << QStringList{"3 t Kept"};
    QTest::newRow("comment markers inside texts")
        << "url = \"https://x/*\"; t(\"After\"); c = '\"'; t(\"Too\")" << QStringList{"1 t After", "1 t Too"};
    QTest::newRow("texts of the service pass as they are")
        << "qsTr(state.error); t(message); t(QString(key)); t(ok ? a : b)" << QStringList{};
    QTest::newRow("expressions are not texts") << "t(\"a\" + name); qsTr(x ? \"b\" : \"c\")" << QStringList{};
    QTest::newRow("other functions ending in t or tr")
        << "format(\"x\"); setText(\"y\"); attr(\"z\"); obj.t(\"w\"); ptr->tr(\"v\"); Foo::t(\"u\")"
        << QStringList{};
    QTest::newRow("empty text") << "t(\"\")" << QStringList{};
}

void TestCatalogue::extraction()
{
    QFETCH(QString, source);
    QFETCH(QStringList, texts);
    QStringList found;
    for (const auto &[text, line, name] : extract(source))
        found << QStringLiteral("%1 %2 %3").arg(line).arg(name, text);
    QCOMPARE(found, texts);
}

// A scan that found nothing would pass everything: the tree must be where the
// build says and hold texts of the kinds above.
void TestCatalogue::treeIsScanned()
{
    const QMap<QString, Text> texts = scanTree();
    QVERIFY2(texts.size() > 50,
             qPrintable(QStringLiteral("only %1 texts under %2").arg(texts.size()).arg(sourceDir)));
    QVERIFY(texts.contains(QStringLiteral("Mail")));
    QVERIFY(texts.contains(QStringLiteral("Sign in to ZOLMAR Mail")));
    QCOMPARE(catalogue().size(), qsizetype(languageNames().size() - 1));
}

void TestCatalogue::everyTextIsTranslated_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("suiteText");
    for (const Text &text : scanTree())
        QTest::newRow(qPrintable(text.text)) << text.text << text.where() << text.onlyThroughRt();
}

void TestCatalogue::everyTextIsTranslated()
{
    QFETCH(QString, text);
    QFETCH(QString, where);
    QFETCH(bool, suiteText);
    static const QJsonObject languages = catalogue();

    QStringList missing;
    for (const auto &[lang, name] : languageNames()) {
        if (lang == u"en")
            continue;
        const bool inCatalogue = languages.value(lang).toObject().contains(text);
        if (!inCatalogue && !(suiteText && suiteTableTranslates(text, lang)))
            missing << lang;
    }
    const QString rule = suiteText
                             ? QStringLiteral("neither keloLinkTexts nor app/assets/i18n.json translates it")
                             : QStringLiteral("app/assets/i18n.json has no translation");
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("\"%1\" (%2): %3 for %4")
                                               .arg(text, where, rule, missing.join(QStringLiteral(", ")))));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
