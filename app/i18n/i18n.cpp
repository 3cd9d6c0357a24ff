/*
 * Keeps the current UI language and translates English texts through a JSON catalogue whose
 * top-level keys are language codes, each holding an object that maps an English text to its
 * translation. initI18n has to run first: it records the prefs and the catalogue path, empties the
 * cached table and restores a saved language if that language is supported. t() looks texts up in
 * the one cached table, which is loaded lazily on first use and again whenever the current
 * language differs from the cached one. setLang checks codes against languageNames, falls back to
 * English and stores the choice through the recorded prefs.
 */
#include "i18n/i18n.h"

#include "platform/prefs.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The key under which setLang stores the chosen language and from which initI18n restores it.
const auto langKey = QStringLiteral("app_lang");
// English is the language the texts are written in, so t() returns them unchanged, and it is the
// fallback for any unsupported code.
const auto english = QStringLiteral("en");

// The translations of one language: the catalogue holds sixteen, the UI shows
// one, so only that one is kept in memory. It is taken from the catalogue file
// again when the language changes (the file ships with the program and never
// changes while it runs).
struct Table
{
    QString lang;
    QHash<QString, QString> texts;
};

// Empty until initI18n sets it; opening an empty path fails, so readLanguage then yields no texts.
QString &catalogPath()
{
    static QString path;
    return path;
}

Table &table()
{
    static Table instance;
    return instance;
}

// Null when initI18n got no prefs; setLang then changes the language without storing it.
Prefs *&langPrefs()
{
    static Prefs *instance = nullptr;
    return instance;
}

// Any flaw anywhere in the file means no catalogue at all, so every text shows
// in English, whichever language is asked for.
QHash<QString, QString> readLanguage(const QString &path, const QString &lang)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};
    const QJsonObject languages = doc.object();
    for (auto entry = languages.begin(); entry != languages.end(); ++entry) {
        if (!entry.value().isObject())
            return {};
    }
    // A language missing from the file gives an empty object and so an empty table, and every text
    // shows as itself.
    const QJsonObject entries = languages.value(lang).toObject();
    QHash<QString, QString> texts;
    texts.reserve(entries.size());
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        texts.insert(entry.key(), entry.value().toVariant().toString());
    return texts;
}

// The file is read only when the language differs from the cached one, so switching hi → mr → hi
// reads it three times. A failed read is cached as an empty table under that language and is not
// retried until the language changes or initI18n clears the table.
const QHash<QString, QString> &textsOf(const QString &lang)
{
    Table &current = table();
    if (current.lang != lang)
        current = {lang, readLanguage(catalogPath(), lang)};
    return current.texts;
}

} // namespace

void AppLang::setValue(const QString &value)
{
    if (_value == value)
        return;
    _value = value;
    emit changed();
}

AppLang &appLang()
{
    static AppLang instance;
    return instance;
}

void initI18n(Prefs *prefs, const QString &catalogPath)
{
    langPrefs() = prefs;
    ::catalogPath() = catalogPath.isEmpty() ? QStringLiteral(":/assets/i18n.json") : catalogPath;
    // Clearing the table makes the next t() read from the new path, even if the language has not
    // changed.
    table() = {};
    // A saved value that is not a supported code is ignored, which leaves the current language as
    // it was ("en" by default).
    const std::optional<QString> saved = prefs ? prefs->get(langKey) : std::nullopt;
    if (saved && isSupportedLang(*saved))
        appLang().setValue(*saved);
}

QString t(const QString &text)
{
    const QString &lang = appLang().value();
    // Returns early before touching the catalogue, so English never triggers a file read.
    if (lang == english || text.isEmpty())
        return text;
    // A text with no entry in the table falls back to the text itself.
    return textsOf(lang).value(text, text);
}

void setLang(const QString &code)
{
    // An unsupported code becomes English, and English is what gets stored.
    const QString lang = isSupportedLang(code) ? code : english;
    appLang().setValue(lang);
    if (Prefs *prefs = langPrefs())
        prefs->set(langKey, lang);
}

// This list fixes the menu order and is also the only source isSupportedLang checks against.
const QList<QPair<QString, QString>> &languageNames()
{
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("hi"), QStringLiteral("हिंदी")},
        {QStringLiteral("mr"), QStringLiteral("मराठी")},   {QStringLiteral("bn"), QStringLiteral("বাংলা")},
        {QStringLiteral("te"), QStringLiteral("తెలుగు")},   {QStringLiteral("ta"), QStringLiteral("தமிழ்")},
        {QStringLiteral("gu"), QStringLiteral("ગુજરાતી")},  {QStringLiteral("kn"), QStringLiteral("ಕನ್ನಡ")},
        {QStringLiteral("ml"), QStringLiteral("മലയാളം")},  {QStringLiteral("pa"), QStringLiteral("ਪੰਜਾਬੀ")},
        {QStringLiteral("or"), QStringLiteral("ଓଡ଼ିଆ")},     {QStringLiteral("as"), QStringLiteral("অসমীয়া")},
        {QStringLiteral("ne"), QStringLiteral("नेपाली")},   {QStringLiteral("sa"), QStringLiteral("संस्कृतम्")},
        {QStringLiteral("mai"), QStringLiteral("मैथिली")},  {QStringLiteral("kok"), QStringLiteral("कोंकणी")},
        {QStringLiteral("doi"), QStringLiteral("डोगरी")},
    };
    return names;
}

// A QMap keeps its keys in code order, not in the menu order of languageNames.
const QMap<QString, QString> &languageBadges()
{
    static const QMap<QString, QString> badges{
        {QStringLiteral("en"), QStringLiteral("EN")},  {QStringLiteral("hi"), QStringLiteral("हिं")},
        {QStringLiteral("mr"), QStringLiteral("मरा")}, {QStringLiteral("bn"), QStringLiteral("বাং")},
        {QStringLiteral("te"), QStringLiteral("తెలు")}, {QStringLiteral("ta"), QStringLiteral("தமி")},
        {QStringLiteral("gu"), QStringLiteral("ગુજ")},  {QStringLiteral("kn"), QStringLiteral("ಕನ್")},
        {QStringLiteral("ml"), QStringLiteral("മല")},  {QStringLiteral("pa"), QStringLiteral("ਪੰ")},
        {QStringLiteral("or"), QStringLiteral("ଓଡ଼ି")},  {QStringLiteral("as"), QStringLiteral("অস")},
        {QStringLiteral("ne"), QStringLiteral("ने")},   {QStringLiteral("sa"), QStringLiteral("सं")},
        {QStringLiteral("mai"), QStringLiteral("मै")},  {QStringLiteral("kok"), QStringLiteral("कों")},
        {QStringLiteral("doi"), QStringLiteral("डो")},
    };
    return badges;
}

// A linear scan over the seventeen codes of languageNames.
bool isSupportedLang(const QString &code)
{
    const auto &names = languageNames();
    return std::any_of(names.begin(), names.end(),
                       [&code](const auto &entry) { return entry.first == code; });
}
