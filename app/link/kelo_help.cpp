/*
 * Backs the help page: topic cards with a search, a chat that sends questions to the service, and
 * a support ticket form. keloHelpSaved gives the topics saved in Prefs, or the built-in set when
 * none decode; keloHelpRefresh fetches the service's topics and saves them. KeloHelpPageState
 * shows the saved topics first, replaces them with fresh ones when the fetch succeeds, and marks
 * itself offline when it fails. Cards and chats live in two KeloMapList models whose role names
 * are the keys of the maps they hold. Questions and tickets both go through _post, and their
 * outcomes become chat answers or snack texts.
 */
#include "link/kelo_help.h"

#include "i18n/i18n.h"
#include "link/kelo_http.h"
#include "link/kelo_link.h"
#include "platform/prefs.h"
#include "platform/settings.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace {

// Saved as a compact JSON array of topic objects, which _decode reads back.
const QString savedKey = QStringLiteral("kelo.help.topics");
const QString selfId = QStringLiteral("mail");
// Time limits in milliseconds: one for fetching topics, a longer one for posting a question or a
// ticket.
constexpr int topicsLimitMs = 8000;
constexpr int postLimitMs = 30000;

// Shown on first use without network, until the service's topics have been saved once.
const char builtInTopics[] = R"({"topics": [
 {"id": "kelo-mail", "cat": "social", "icon": "✉️", "title": "ZOLMAR Mail",
  "route": "/help/mail", "summary": "Write and read mail between ZOLMAR addresses, in your language.",
  "purpose": "ZOLMAR Mail keeps your conversations with people and shops in one inbox.",
  "who": "Everyone with a ZOLMAR account",
  "steps": ["Sign in with your ZOLMAR account.", "Choose your mail address (once).",
            "Accept the mail terms before your first mail.", "Press Compose and write your mail.",
            "Sort your mail with labels and stars."],
  "flow": ["The app looks for new mail every 20 seconds while it is open."],
  "tips": ["Drafts are kept while you write, so nothing is lost if the app closes."],
  "related": ["kelo-account", "kelo-support"], "tags": ["mail", "email", "inbox", "compose", "labels"]},
 {"id": "kelo-account", "cat": "general", "icon": "👤", "title": "One account for every app",
  "route": "/help/account", "summary": "The same ZOLMAR account signs you in to all apps of the suite.",
  "purpose": "You create your account once and use it in every ZOLMAR app.", "who": "Everyone",
  "steps": ["Open any ZOLMAR app.", "Sign in with your user name and password.",
            "Turn on two-step sign-in in your account for more safety."],
  "flow": ["The apps on this computer share your profile through one file."],
  "tips": ["Keep your backup codes somewhere safe, away from this computer."],
  "related": ["kelo-security"], "tags": ["account", "password", "sign in", "profile"]},
 {"id": "kelo-security", "cat": "general", "icon": "🔐", "title": "Two-step sign-in",
  "route": "/help/security", "summary": "A six-digit code from your phone keeps your account yours.",
  "purpose": "With two-step sign-in a stolen password alone cannot open your account.",
  "who": "Everyone who wants a safer account",
  "steps": ["Install an authenticator app on your phone.", "Scan the code shown on the web site.",
            "Enter the six-digit code whenever you sign in."],
  "flow": ["The code changes every 30 seconds and works only once."],
  "tips": ["A backup code works in place of the six-digit code, once each."],
  "related": ["kelo-account"], "tags": ["security", "two-step", "code", "authenticator", "backup codes"]},
 {"id": "kelo-apps", "cat": "general", "icon": "🧩", "title": "The ZOLMAR apps",
  "route": "/help/apps", "summary": "Open the other apps of the suite and share your profile with them.",
  "purpose": "The apps button in the top bar lists every ZOLMAR app by section.",
  "who": "Everyone", "steps": ["Press the apps button in the top bar.", "Choose an app to open it.",
                              "Share your profile so the other apps fill in your details."],
  "flow": ["Apps you do not have yet open on the web."], "tips": ["A badge on the button means an update is ready."],
  "related": ["kelo-update"], "tags": ["apps", "suite", "profile", "share"]},
 {"id": "kelo-update", "cat": "general", "icon": "⬆️", "title": "Keeping the app up to date",
  "route": "/help/update", "summary": "New versions download in the background and install when you close the app.",
  "purpose": "", "who": "Everyone on a computer",
  "steps": ["Open the apps page when the apps button shows a badge.", "Press Update next to the app.",
            "Restart the app when the download is done."],
  "flow": ["Each download is checked before it is installed."], "tips": [],
  "related": ["kelo-apps"], "tags": ["update", "version", "download", "install"]},
 {"id": "kelo-support", "cat": "general", "icon": "🎫", "title": "Contacting support",
  "route": "/help/support", "summary": "Write to the support team and get an answer by phone or email.",
  "purpose": "When the help topics do not answer your question, the support team will.",
  "who": "Everyone", "steps": ["Press Contact support at the end of this page.",
                               "Write your message and a phone number or email.", "Press Send."],
  "flow": ["You get a ticket number; the team replies within two working days."],
  "tips": ["Mention the app and what you tried; it saves a round of questions."],
  "related": ["kelo-mail"], "tags": ["support", "contact", "ticket", "help"]}
]})";

// A missing or null value shows nothing.
QString textOf(const QJsonValue &value)
{
    return value.isNull() ? QString() : keloJsonText(value);
}

QStringList linesOf(const QVariant &value)
{
    // A value that is not a list gives no lines; each element goes through textOf.
    QStringList lines;
    for (const QVariant &line : value.toList())
        lines.append(textOf(QJsonValue::fromVariant(line)));
    return lines;
}

QString textOf(const QVariantMap &map, const QString &key)
{
    return textOf(QJsonValue::fromVariant(map.value(key)));
}

QVariantList _decode(const QByteArray &text)
{
    // A parse error yields an empty list, which every caller treats as nothing usable.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    // Both {"topics": [...]} (built-in and service form) and a bare array (the saved form) are
    // accepted; anything else yields an empty list.
    const QJsonValue list =
        document.isObject() ? document.object().value("topics") : QJsonValue(document.array());
    if (!list.isArray())
        return {};
    QVariantList topics;
    for (const QJsonValue &element : list.toArray()) {
        // Elements that are not objects are dropped.
        if (element.isObject())
            topics.append(element.toObject().toVariantMap());
    }
    return topics;
}

// The service's answer to a help request, with "_status" added; none when nothing usable came back.
QCoro::Task<std::optional<QJsonObject>> _post(QString baseUrl, QString endpoint, QJsonObject body)
{
    // A refused service address leaves none: then nothing is sent anywhere.
    if (baseUrl.isEmpty())
        co_return std::nullopt;
    // The endpoint is "ask" for questions and "ticket" for support requests.
    QNetworkRequest request = keloRequest(QUrl(baseUrl + QStringLiteral("/api/v1/help/") + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QPointer<QNetworkReply> reply =
        keloHttp()->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The timer is tied to the reply, so it dies with the reply; after postLimitMs it aborts a
    // reply still running, which ends the wait below.
    QTimer::singleShot(postLimitMs, reply, [reply] { reply->abort(); });
    co_await qCoro(reply.data()).waitForFinished();
    // A reply that has already been deleted gives no answer.
    if (!reply)
        co_return std::nullopt;
    // deleteLater keeps the reply alive while its status and body are read below.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The decode and re-encode turn any invalid UTF-8 bytes into replacement characters before the
    // JSON is parsed.
    const QJsonDocument answer = QJsonDocument::fromJson(QString::fromUtf8(reply->readAll()).toUtf8());
    // No HTTP status (an aborted reply, for example) or a body that is not an object gives no
    // answer, whatever the status was.
    if (!status.isValid() || !answer.isObject())
        co_return std::nullopt;
    QJsonObject map = answer.object();
    // The status is added to the body so callers can see a 429 next to the service's own fields.
    map.insert(QStringLiteral("_status"), status.toInt());
    co_return map;
}

// A topic as its card shows it.
QVariantMap cardOf(const QVariantMap &topic, bool open)
{
    // A topic with no icon gets a default one.
    const QString icon = textOf(topic, QStringLiteral("icon"));
    return {
        {QStringLiteral("topicId"), textOf(topic, QStringLiteral("id"))},
        {QStringLiteral("icon"), icon.isEmpty() ? QStringLiteral("📘") : icon},
        {QStringLiteral("title"), textOf(topic, QStringLiteral("title"))},
        {QStringLiteral("summary"), textOf(topic, QStringLiteral("summary"))},
        {QStringLiteral("purpose"), textOf(topic, QStringLiteral("purpose"))},
        {QStringLiteral("steps"), linesOf(topic.value(QStringLiteral("steps")))},
        {QStringLiteral("flow"), linesOf(topic.value(QStringLiteral("flow")))},
        {QStringLiteral("tips"), linesOf(topic.value(QStringLiteral("tips")))},
        {QStringLiteral("open"), open},
    };
}

QVariantMap chat(const QString &question, const std::optional<QString> &answer, const QVariantList &sources)
{
    // No answer means still waiting: "answered" is false and the text is empty.
    return {{QStringLiteral("question"), question},
            {QStringLiteral("answer"), answer.value_or(QString())},
            {QStringLiteral("answered"), answer.has_value()},
            {QStringLiteral("sources"), sources}};
}

QJsonObject questionBody(const QString &question)
{
    // The question goes with the current UI language.
    return {{"app", selfId}, {"question", question}, {"lang", appLang().value()}};
}

// The chat of `question` once the service has answered (or not).
QVariantMap answeredChat(const QString &question, const std::optional<QJsonObject> &answer)
{
    // Without an answer the offline text itself becomes the reply, so the chat counts as answered.
    if (!answer)
        return chat(question, rt(QStringLiteral("No internet — showing the help saved on this device.")), {});
    // A 429 is tested before the body; any other status uses the body's "answer" and "sources" as
    // they stand.
    if (answer->value("_status").toInt() == 429)
        return chat(question, rt(QStringLiteral("Too many requests — please try again later.")), {});
    QVariantList sources;
    // Sources that are not objects are skipped; each kept one carries the id and title that
    // openSource works with.
    for (const QJsonValue &source : answer->value("sources").toArray()) {
        if (!source.isObject())
            continue;
        const QJsonObject topic = source.toObject();
        sources.append(QVariantMap{{QStringLiteral("id"), textOf(topic.value("id"))},
                                   {QStringLiteral("title"), textOf(topic.value("title"))}});
    }
    // Bold markers are stripped from the answer: "**Compose**" becomes "Compose".
    return chat(question, textOf(answer->value("answer")).remove(QStringLiteral("**")), sources);
}

QJsonObject ticketBody(const QString &name, const QString &contact, const QString &message)
{
    // The fields are trimmed before sending; the name may be empty.
    return {{"app", selfId},
            {"name", name.trimmed()},
            {"contact", contact.trimmed()},
            {"message", message.trimmed()}};
}

QString ticketNotice(const std::optional<QJsonObject> &answer)
{
    // Only an "ok" that is exactly JSON true counts as sent; 1 or "true" does not. The ticket id
    // is appended to the thanks.
    if (answer && answer->value("ok") == QJsonValue(true))
        return rt(QStringLiteral("Thank you — we will reply on your phone or email. Ticket no.")) + u' ' +
               textOf(answer->value("ticket_id"));
    if (answer && answer->value("_status").toInt() == 429)
        return rt(QStringLiteral("Too many requests — please try again later."));
    return rt(QStringLiteral("Could not send — please try again."));
}

} // namespace

QCoro::Task<QVariantList> keloHelpSaved(Prefs *prefs)
{
    // Saved topics that are missing or decode to nothing fall back to the built-in set, so the
    // list is never empty.
    QVariantList topics;
    if (const std::optional<QString> saved = prefs->get(savedKey))
        topics = _decode(saved->toUtf8());
    if (topics.isEmpty())
        topics = _decode(QByteArray(builtInTopics));
    co_return topics;
}

QCoro::Task<std::optional<QVariantList>> keloHelpRefresh(QString baseUrl, Prefs *prefs)
{
    // An empty service address skips the fetch and counts as offline.
    if (baseUrl.isEmpty())
        co_return std::nullopt;
    KeloAnswer answer;
    try {
        answer = co_await keloGet(keloHttp(), QUrl(baseUrl + QStringLiteral("/api/v1/help/app/") + selfId),
                                  topicsLimitMs);
    } catch (const KeloHttpError &) {
        co_return std::nullopt;
    }
    // Any status but 200 gives no topics and leaves the saved ones in place.
    if (answer.status != 200)
        co_return std::nullopt;
    const QVariantList topics = _decode(QString::fromUtf8(answer.body).toUtf8());
    // An empty list counts as a failure, so the saved topics are never overwritten with nothing.
    if (topics.isEmpty())
        co_return std::nullopt;
    // Saved as a bare array, the form _decode reads back.
    const QByteArray saved =
        QJsonDocument(QJsonArray::fromVariantList(topics)).toJson(QJsonDocument::Compact);
    // A failed save also gives no topics, so the page stays on the saved ones and counts as
    // offline.
    if (!prefs->set(savedKey, QString::fromUtf8(saved)))
        co_return std::nullopt;
    co_return topics;
}

KeloMapList::KeloMapList(const QList<QByteArray> &keys, QObject *parent) : QAbstractListModel(parent)
{
    // Roles are numbered from Qt::UserRole in key order: the first key gets UserRole, the second
    // UserRole + 1, and so on.
    for (const QByteArray &key : keys)
        _roles.insert(Qt::UserRole + int(_roles.size()), key);
}

int KeloMapList::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant KeloMapList::data(const QModelIndex &index, int role) const
{
    // The role's name is used as the key into the row's map; an unknown role or row gives an empty
    // value.
    if (!index.isValid() || index.row() >= _items.size() || !_roles.contains(role))
        return {};
    return _items.at(index.row()).value(QString::fromUtf8(_roles.value(role)));
}

QHash<int, QByteArray> KeloMapList::roleNames() const
{
    return _roles;
}

void KeloMapList::setItems(QList<QVariantMap> items)
{
    // Replacing the whole list resets the model, so views rebuild every row.
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

void KeloMapList::prepend(const QVariantMap &item)
{
    // Insertion at row 0 puts the newest chat on top.
    beginInsertRows({}, 0, 0);
    _items.prepend(item);
    endInsertRows();
}

void KeloMapList::replace(int row, const QVariantMap &item)
{
    // Rows out of range are ignored.
    if (row < 0 || row >= _items.size())
        return;
    _items[row] = item;
    emit dataChanged(index(row), index(row));
}

// The default constructor takes the current settings' base URL and the shared Prefs.
KeloHelpPageState::KeloHelpPageState(QObject *parent)
    : KeloHelpPageState(Settings::current().baseUrl, Prefs::shared(), parent)
{
}

// The role keys match the maps built by cardOf and chat; both lists are children of this object.
KeloHelpPageState::KeloHelpPageState(QString baseUrl, Prefs *prefs, QObject *parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _prefs(prefs),
      _shownList(new KeloMapList(
          {"topicId", "icon", "title", "summary", "purpose", "steps", "flow", "tips", "open"}, this)),
      _chatList(new KeloMapList({"question", "answer", "answered", "sources"}, this))
{
}

KeloHelpPageState::~KeloHelpPageState() = default;

void KeloHelpPageState::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    emit queryChanged();
    // Each change of the query rebuilds the shown cards.
    _reshow();
}

void KeloHelpPageState::setQuestion(const QString &question)
{
    if (_question == question)
        return;
    _question = question;
    emit questionChanged();
}

void KeloHelpPageState::load()
{
    // Starts the coroutine without waiting, so QML gets an immediate return.
    _load();
}

void KeloHelpPageState::sendQuestion()
{
    _sendQuestion();
}

void KeloHelpPageState::contact(const QString &name, const QString &contact, const QString &message)
{
    _contact(name, contact, message);
}

void KeloHelpPageState::openFullHelp() const
{
    QDesktopServices::openUrl(QUrl(_baseUrl + QStringLiteral("/help/")));
}

QCoro::Task<> KeloHelpPageState::_load()
{
    QPointer<KeloHelpPageState> self(this);
    // The saved topics are shown first, so the page is filled while the fetch runs.
    const QVariantList saved = co_await keloHelpSaved(_prefs);
    if (!self)
        co_return;
    _showTopics(saved);
    const std::optional<QVariantList> fresh = co_await keloHelpRefresh(_baseUrl, _prefs);
    if (!self)
        co_return;
    // Without fresh topics, the saved ones stay on screen.
    if (fresh)
        _showTopics(*fresh);
    // Offline means the refresh brought nothing; the signal fires only when the flag flips.
    if (_offline != !fresh) {
        _offline = !fresh;
        emit offlineChanged();
    }
}

QCoro::Task<> KeloHelpPageState::_sendQuestion()
{
    const QString question = _question.trimmed();
    // Blank questions are ignored, and only one question runs at a time.
    if (question.isEmpty() || _asking)
        co_return;
    // A pending chat goes in at row 0 and the input is cleared before the request starts.
    _chatList->prepend(chat(question, std::nullopt, {}));
    _setAsking(true);
    setQuestion(QString());
    QPointer<KeloHelpPageState> self(this);
    const std::optional<QJsonObject> answer =
        co_await _post(_baseUrl, QStringLiteral("ask"), questionBody(question));
    if (!self)
        co_return;
    _setAsking(false);
    // Questions go one at a time, so the one answered is the newest.
    _chatList->replace(0, answeredChat(question, answer));
}

QCoro::Task<> KeloHelpPageState::_contact(QString name, QString contact, QString message)
{
    // Contact and message are required; the name may stay blank.
    if (contact.trimmed().isEmpty() || message.trimmed().isEmpty()) {
        emit snack(rt(QStringLiteral("Please write your message and a phone number or email.")));
        co_return;
    }
    QPointer<KeloHelpPageState> self(this);
    const std::optional<QJsonObject> answer =
        co_await _post(_baseUrl, QStringLiteral("ticket"), ticketBody(name, contact, message));
    if (!self)
        co_return;
    emit snack(ticketNotice(answer));
}

void KeloHelpPageState::openSource(const QString &id)
{
    // The query is cleared so the chosen topic cannot be filtered out; queryChanged fires even if
    // it was already empty.
    _query.clear();
    emit queryChanged();
    // The chosen topic is moved to the top by _shown and opened by default by _isOpen.
    if (_openId != id) {
        _openId = id;
        emit openIdChanged();
    }
    _reshow();
}

void KeloHelpPageState::toggle(const QString &id)
{
    // The stored state is flipped under the key for the current open topic, and every shown card
    // with this id is updated in place rather than rebuilt.
    _opened.insert(_openKey(id), !_isOpen(id));
    const QList<QVariantMap> &shown = _shownList->items();
    for (int row = 0; row < shown.size(); ++row) {
        if (shown.at(row).value(QStringLiteral("topicId")).toString() != id)
            continue;
        QVariantMap card = shown.at(row);
        card.insert(QStringLiteral("open"), _isOpen(id));
        _shownList->replace(row, card);
    }
}

QString KeloHelpPageState::_text(const QVariantMap &topic)
{
    // Only title, summary, purpose, tags and steps are searched, in lower case; flow and tips are
    // not.
    QStringList parts{textOf(topic, QStringLiteral("title")), textOf(topic, QStringLiteral("summary")),
                      textOf(topic, QStringLiteral("purpose"))};
    parts += linesOf(topic.value(QStringLiteral("tags")));
    parts += linesOf(topic.value(QStringLiteral("steps")));
    return parts.join(u' ').toLower();
}

QList<QVariantMap> KeloHelpPageState::_shown() const
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // The query is split on whitespace and every piece must appear somewhere: "Two CODE" matches a
    // topic whose text holds "two" and "code", even in different fields. An empty query matches
    // every topic, and the search text is built only when there are pieces.
    const QStringList pieces = _query.toLower().split(space, Qt::SkipEmptyParts);
    QList<QVariantMap> first;
    QList<QVariantMap> rest;
    for (const QVariantMap &topic : _topics) {
        const QString text = pieces.isEmpty() ? QString() : _text(topic);
        const bool matches = std::all_of(pieces.begin(), pieces.end(),
                                         [&text](const QString &piece) { return text.contains(piece); });
        if (!matches)
            continue;
        // The open topic goes first; the rest keep their original order.
        const bool opened = !_openId.isNull() && textOf(topic, QStringLiteral("id")) == _openId;
        (opened ? first : rest).append(topic);
    }
    return first + rest;
}

void KeloHelpPageState::_showTopics(const QVariantList &topics)
{
    // Entries that are not maps become empty maps.
    _topics.clear();
    for (const QVariant &topic : topics)
        _topics.append(topic.toMap());
    _reshow();
}

void KeloHelpPageState::_setAsking(bool asking)
{
    _asking = asking;
    emit askingChanged();
}

void KeloHelpPageState::_reshow()
{
    QList<QVariantMap> cards;
    for (const QVariantMap &topic : _shown()) {
        const QString id = textOf(topic, QStringLiteral("id"));
        cards.append(cardOf(topic, _isOpen(id)));
    }
    _shownList->setItems(cards);
}

bool KeloHelpPageState::_isOpen(const QString &id) const
{
    // Only the open topic starts open; a stored toggle wins over that default.
    const bool isOpenTopic = !_openId.isNull() && id == _openId;
    return _opened.value(_openKey(id), isOpenTopic);
}

QString KeloHelpPageState::_openKey(const QString &id) const
{
    // The key records whether the id is the open topic: a toggle of "kelo-account" is normally
    // stored under "help-kelo-account-false", and after openSource("kelo-account") the key is
    // "help-kelo-account-true", which has no entry yet, so the card opens by default.
    const bool isOpenTopic = !_openId.isNull() && id == _openId;
    return QStringLiteral("help-") + id + u'-' +
           (isOpenTopic ? QStringLiteral("true") : QStringLiteral("false"));
}
