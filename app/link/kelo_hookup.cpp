/*
 * Routes inbound suite links into the app. One process-wide handler receives every delivered link.
 * hookUpKelo installs a handler that passes "compose" links to the signed-in frame registered
 * through onKeloCompose, or, without one, parks the link in a single pending slot that
 * initialKeloLink hands out once. The handler, the compose receiver and the pending link are
 * function-local statics, so a new registration replaces the old one and a newer parked link
 * overwrites an older one. keloLinkFromMailto builds such a link from a mailto: address.
 */
#include "link/kelo_hookup.h"

#include "main/mail_app.h"

#include <QPointer>
#include <QStringList>

#include <cctype>
#include <utility>

// Yields no values until replaced; hookUpKelo sets it back to this same empty form.
std::function<QMap<QString, QString>()> keloProfileOf = [] { return QMap<QString, QString>(); };

namespace {

KeloLinkHandler &linkHandler()
{
    static KeloLinkHandler handler;
    return handler;
}

struct ComposeReceiver
{
    // A QPointer, so a destroyed frame reads as null and its links wait in the pending slot
    // instead of reaching a dangling object.
    QPointer<QObject> receiver;
    KeloLinkHandler handler;
};

ComposeReceiver &composeReceiver()
{
    static ComposeReceiver current;
    return current;
}

KeloLinkIn &pendingLink()
{
    static KeloLinkIn link;
    return link;
}

// %XX escapes to bytes, then UTF-8; a "%" not followed by two hex digits stays as it is.
QString percentDecoded(QStringView text)
{
    // Escapes are turned into bytes first, so a character spread over several escapes is rebuilt
    // only once all its bytes are collected.
    const QByteArray raw = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Two characters must follow the "%", so a "%" among the last two bytes is copied as it
        // is.
        if (raw[i] == '%' && i + 2 < raw.size() && isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
            isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
            bytes.append(static_cast<char>(QByteArray(raw.constData() + i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            bytes.append(raw[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

void appendAddresses(QStringList &list, const QString &decoded)
{
    for (const QString &piece : decoded.split(QLatin1Char(','))) {
        if (!piece.trimmed().isEmpty())
            list.append(piece.trimmed());
    }
}

} // namespace

QCoro::Task<KeloLinkIn> initialKeloLink()
{
    co_return std::exchange(pendingLink(), KeloLinkIn{});
}

void onKeloLink(KeloLinkHandler handler)
{
    linkHandler() = std::move(handler);
}

bool deliverKeloLink(const KeloLinkIn &link)
{
    if (!linkHandler())
        return false;
    linkHandler()(link);
    return true;
}

void onKeloCompose(QObject *receiver, KeloLinkHandler handler)
{
    composeReceiver() = {receiver, std::move(handler)};
}

void stopKeloCompose(QObject *receiver)
{
    // A frame that a newer one has replaced cannot clear the newer registration.
    if (composeReceiver().receiver == receiver)
        composeReceiver() = {};
}

void hookUpKelo(Navigator *navigator)
{
    keloProfileOf = [] { return QMap<QString, QString>(); };
    QPointer<Navigator> nav(navigator);
    onKeloLink([nav](const KeloLinkIn &link) {
        if (link.isEmpty() || link.action != QLatin1String("compose") || !nav)
            return;
        // The pair is copied before the call, so a handler that registers or stops a receiver
        // cannot destroy the std::function it is running in; without a live receiver the link
        // waits, replacing any earlier waiting link.
        const ComposeReceiver current = composeReceiver();
        if (current.receiver && current.handler)
            current.handler(link);
        else
            pendingLink() = link;
    });
}

KeloLinkIn keloLinkFromMailto(const QString &uri)
{
    if (!uri.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return {};
    const QStringView rest = QStringView(uri).mid(7);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    QStringList to;
    QStringList cc;
    QStringList bcc;
    // The path's addresses come first in "to"; decoding happens before the split, so an encoded
    // comma also separates addresses.
    appendAddresses(to, percentDecoded(rest.left(question < 0 ? rest.size() : question)));
    KeloLinkIn link{QStringLiteral("compose"), {}};
    if (question >= 0) {
        for (const QStringView field : rest.mid(question + 1).split(QLatin1Char('&'))) {
            const qsizetype equals = field.indexOf(QLatin1Char('='));
            if (equals <= 0)
                continue;
            // Names are compared after decoding and lowercasing, so "Subject" and "SUBJECT" both
            // count, and the first subject or body wins. A body keeps its breaks as "\n", while a
            // subject drops "\r" and turns "\n" into a space: "Hi%0D%0Athere" becomes "Hi there".
            const QString name = percentDecoded(field.left(equals)).toLower();
            const QString value = percentDecoded(field.mid(equals + 1));
            if (name == QLatin1String("to"))
                appendAddresses(to, value);
            else if (name == QLatin1String("cc"))
                appendAddresses(cc, value);
            else if (name == QLatin1String("bcc"))
                appendAddresses(bcc, value);
            else if ((name == QLatin1String("subject") || name == QLatin1String("body")) &&
                     !link.params.contains(name))
                link.params.insert(name,
                                   name == QLatin1String("body")
                                       ? QString(value).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                       : QString(value)
                                             .remove(QLatin1Char('\r'))
                                             .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
    }
    // Example: "mailto:a@x?cc=c@z&to=d@w" gives to "a@x,d@w" and cc "c@z"; an empty list adds no
    // key.
    for (const auto &[key, list] : {std::pair{QStringLiteral("to"), to}, std::pair{QStringLiteral("cc"), cc},
                                    std::pair{QStringLiteral("bcc"), bcc}}) {
        if (!list.isEmpty())
            link.params.insert(key, list.join(QLatin1Char(',')));
    }
    return link;
}
