#pragma once

#include <QList>
#include <QString>

// One run of a text: either plain text or a web address.
struct KeloLinkPiece
{
    QString text;
    bool isLink = false;

    friend bool operator==(const KeloLinkPiece &, const KeloLinkPiece &) = default;
};

// Splits `text` into plain and link pieces, in order; joined, their texts give
// `text` back. An address is "http://" or "https://" (any case) followed by
// characters that are not white space, "<", ">" or a double quote, with its
// trailing punctuation (including the Devanagari danda) left to the next piece.
QList<KeloLinkPiece> keloLinkPieces(const QString &text);
