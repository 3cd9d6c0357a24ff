#include "i18n/i18n.h"

#include "platform/prefs.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using Catalog = QHash<QString, QHash<QString, QString>>;

const auto langKey = QStringLiteral("app_lang");
const auto english = QStringLiteral("en");

Catalog &catalog()
{
    static Catalog instance;
    return instance;
}

Prefs *&langPrefs()
{
    static Prefs *instance = nullptr;
    return instance;
}

// Any flaw in the file means no catalogue at all, so every text shows in English.
Catalog readCatalog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return {};
    Catalog result;
    const QJsonObject languages = doc.object();
    for (auto lang = languages.begin(); lang != languages.end(); ++lang) {
        if (!lang.value().isObject())
            return {};
        const QJsonObject entries = lang.value().toObject();
        QHash<QString, QString> texts;
        texts.reserve(entries.size());
        for (auto entry = entries.begin(); entry != entries.end(); ++entry)
            texts.insert(entry.key(), entry.value().toVariant().toString());
        result.insert(lang.key(), texts);
    }
    return result;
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
    catalog() = readCatalog(catalogPath.isEmpty() ? QStringLiteral(":/assets/i18n.json") : catalogPath);
    const std::optional<QString> saved = prefs ? prefs->get(langKey) : std::nullopt;
    if (saved && isSupportedLang(*saved))
        appLang().setValue(*saved);
}

QString t(const QString &text)
{
    const QString &lang = appLang().value();
    if (lang == english || text.isEmpty())
        return text;
    const auto table = catalog().constFind(lang);
    if (table == catalog().constEnd())
        return text;
    return table->value(text, text);
}

void setLang(const QString &code)
{
    const QString lang = isSupportedLang(code) ? code : english;
    appLang().setValue(lang);
    if (Prefs *prefs = langPrefs())
        prefs->set(langKey, lang);
}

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

bool isSupportedLang(const QString &code)
{
    const auto &names = languageNames();
    return std::any_of(names.begin(), names.end(),
                       [&code](const auto &entry) { return entry.first == code; });
}
