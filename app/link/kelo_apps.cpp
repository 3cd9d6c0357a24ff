/*
 * Defines the apps the launcher knows about: a fixed built-in list spread over five sections, and
 * KeloApp::fromJson, which reads one registry entry. fromJson is lenient with scalar fields: each
 * one is turned into text, web falls back to the id, and an unknown section is moved to a known
 * one. It throws KeloFormatError only when "about_t", "android" or "windows" is present but not an
 * object. keloBySection groups any list of apps into the display order of keloSections.
 */
#include "link/kelo_apps.h"

#include <QJsonValue>

namespace {

// A registry value as text: numbers in decimal, a missing key as "null".
QString textOf(const QJsonValue &value)
{
    // For example, 3.0 gives "3", 2.5 gives "2.5", true gives "true", and arrays or objects give
    // an empty string.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        const auto whole = qint64(number);
        // The value is cast to qint64 and compared back: 42.0 casts to 42, which compares equal
        // and prints without a fraction, while 2.5 casts to 2, which does not compare equal, so
        // the double itself is printed.
        return double(whole) == number ? QString::number(whole) : QString::number(number);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    default:
        return QString();
    }
}

// Used for optional fields: a missing or null value becomes an empty string, not "null".
QString textOrEmpty(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() ? QString() : textOf(value);
}

// An absent key gives nullopt, while a key that is present but not an object (including null)
// throws.
std::optional<QJsonObject> objectOrNone(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject())
        throw KeloFormatError(std::string("\"") + key + "\" is not an object");
    return value.toObject();
}

// An unknown section falls back to the built-in entry's section, then to "general".
QString sectionOf(const QString &id, const QString &section)
{
    for (const KeloSection &known : keloSections()) {
        if (known.id == section)
            return section;
    }
    for (const KeloApp &app : builtInKeloApps()) {
        if (app.id == id)
            return app.section;
    }
    return QStringLiteral("general");
}

// The initialiser is positional, so it has to follow KeloApp's member order. The package is web
// with a fixed prefix, there are no translations, and there are no platform objects.
KeloApp builtIn(const char *id, const char *name, const char *emoji, const char *scheme, const char *web,
                const char *about, const char *section)
{
    return KeloApp{QString::fromUtf8(id),
                   QString::fromUtf8(name),
                   QString::fromUtf8(emoji),
                   QString::fromUtf8(scheme),
                   QStringLiteral("in.zolmar.") + QString::fromUtf8(web),
                   QString::fromUtf8(web),
                   QString::fromUtf8(about),
                   QString::fromUtf8(section),
                   {},
                   std::nullopt,
                   std::nullopt};
}

} // namespace

KeloApp KeloApp::fromJson(const QJsonObject &object)
{
    KeloApp app;
    // These fields go through textOf, so a missing key becomes the text "null" rather than an
    // error.
    app.id = textOf(object.value("id"));
    app.name = textOf(object.value("name"));
    app.scheme = textOf(object.value("scheme"));
    app.package = textOf(object.value("package"));
    const QJsonValue web = object.value("web");
    app.web = web.isUndefined() || web.isNull() ? app.id : textOf(web);
    app.emoji = textOrEmpty(object.value("emoji"));
    app.about = textOrEmpty(object.value("about"));
    const QJsonValue section = object.value("section");
    // A missing section is passed as an empty string and a null one as "null"; neither matches a
    // known section, so both fall back.
    app.section = sectionOf(app.id, section.isUndefined() ? QString() : textOf(section));
    if (const std::optional<QJsonObject> about = objectOrNone(object, "about_t")) {
        for (auto it = about->begin(); it != about->end(); ++it)
            app.aboutT.insert(it.key(), textOf(it.value()));
    }
    // Platform blocks are kept as raw JSON objects for whatever reads them later.
    app.android = objectOrNone(object, "android");
    app.windows = objectOrNone(object, "windows");
    return app;
}

QString KeloApp::webUrl(const QString &baseUrl) const
{
    // With web "mail" and base B, the result is B + "/static/mail/".
    return baseUrl + QStringLiteral("/static/") + web + u'/';
}

// This order is the display order that keloBySection uses, and sectionOf checks section ids
// against this list.
const QList<KeloSection> &keloSections()
{
    static const QList<KeloSection> sections{
        {"general", "🌐", "General purpose apps", "Everyday apps for everyone."},
        {"social", "💬", "Social & communication", "Chat, mail, photos and videos with the people you know."},
        {"business", "💼", "Business apps", "Run a shop or a trade — credit, stock, sales and books."},
        {"occult", "🔮", "Specialised: Astrology & occult",
         "Expert tools for astrologers, numerologists and readers — and for their clients."},
        {"vaastu", "🧭", "Specialised: Vaastu & home",
         "Expert tools for Vaastu consultants, architects and home owners."},
    };
    return sections;
}

// Built on the first call. sectionOf reads it, so an entry whose id matches a built-in app
// inherits that app's section.
const QList<KeloApp> &builtInKeloApps()
{
    static const QList<KeloApp> apps{
        builtIn("mail", "Mail", "✉️", "zolmarmail", "mail",
                "Mail between ZOLMAR addresses, in your language.", "social"),
        builtIn("chat", "Chat", "💬", "zolmarchat", "chat", "Messages and groups with the people you know.",
                "social"),
        builtIn("photos", "Photos", "🖼️", "zolmarphotos", "photos", "Keep and share your photos.",
                "social"),
        builtIn("videos", "Videos", "🎬", "zolmarvideos", "videos", "Short videos from friends and family.",
                "social"),
        builtIn("notes", "Notes", "📝", "zolmarnotes", "notes", "Quick notes and lists.", "general"),
        builtIn("calendar", "Calendar", "📅", "zolmarcal", "calendar", "Festivals, events and reminders.",
                "general"),
        builtIn("weather", "Weather", "⛅", "zolmarweather", "weather", "Local weather and monsoon alerts.",
                "general"),
        builtIn("news", "News", "📰", "zolmarnews", "news", "News in seventeen languages.", "general"),
        builtIn("marto", "Marto", "🛒", "marto", "marto", "Shop from local sellers.", "business"),
        builtIn("khata", "Khata", "📒", "khata", "khata", "Credit book for shops.", "business"),
        builtIn("stock", "Stock", "📦", "zolmarstock", "stock", "Stock and purchase records.", "business"),
        builtIn("bills", "Bills", "🧾", "zolmarbills", "bills", "GST bills and receipts.", "business"),
        builtIn("books", "Books", "📚", "zolmarbooks", "books", "Simple accounts for small trades.",
                "business"),
        builtIn("stelo", "Stelo", "⭐", "stelo", "stelo", "Consult astrologers you can trust.", "occult"),
        builtIn("kundli", "Kundli", "🪐", "kundli", "kundli", "Birth charts and matching.", "occult"),
        builtIn("panchang", "Panchang", "🕉️", "panchang", "panchang", "Daily panchang and muhurat.",
                "occult"),
        builtIn("numero", "Numero", "🔢", "numero", "numero", "Numerology for names and dates.", "occult"),
        builtIn("tarot", "Tarot", "🃏", "zolmartarot", "tarot", "Tarot readings and journals.", "occult"),
        builtIn("vaastu", "Vaastu", "🧭", "vaastu", "vaastu", "Vaastu checks for homes and shops.",
                "vaastu"),
        builtIn("planner", "Home Planner", "🏠", "homeplanner", "planner", "Floor plans with Vaastu hints.",
                "vaastu"),
        builtIn("remedy", "Remedies", "🪔", "remedies", "remedy", "Vaastu remedies without demolition.",
                "vaastu"),
    };
    return apps;
}

// Sections come in keloSections order and apps keep their input order within a section. Sections
// with no apps are left out, and an app whose section is not in the list appears in no group. For
// example, [chat(social), notes(general)] gives [(general, [notes]), (social, [chat])].
QList<QPair<KeloSection, QList<KeloApp>>> keloBySection(const QList<KeloApp> &apps)
{
    QList<QPair<KeloSection, QList<KeloApp>>> groups;
    for (const KeloSection &section : keloSections()) {
        QList<KeloApp> gathered;
        for (const KeloApp &app : apps) {
            if (app.section == section.id)
                gathered.append(app);
        }
        if (!gathered.isEmpty())
            groups.append({section, gathered});
    }
    return groups;
}
