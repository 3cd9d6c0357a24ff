#include "link/kelo_link_text.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &_url()
{
    // Unicode properties so that \s covers every kind of white space, not only ASCII.
    static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The characters of the trailing-punctuation run cut off an address.
const QString _tail = QStringLiteral(".,;:!?)]}'\u0964");

// Length of `match` without its trailing punctuation. Scanning backwards keeps
// the whole split linear in the length of the text.
qsizetype withoutTail(QStringView match)
{
    qsizetype end = match.size();
    while (end > 0 && _tail.contains(match[end - 1]))
        --end;
    return end;
}

} // namespace

QList<KeloLinkPiece> keloLinkPieces(const QString &text)
{
    QList<KeloLinkPiece> pieces;
    qsizetype pos = 0;
    auto matches = _url().globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype length = withoutTail(match.capturedView());
        if (pos < start)
            pieces.append({text.mid(pos, start - pos), false});
        // The cut stops at the slashes after the scheme at the latest, so a link is never empty.
        pieces.append({text.mid(start, length), true});
        pos = start + length;
    }
    if (pos < text.size())
        pieces.append({text.mid(pos), false});
    return pieces;
}
