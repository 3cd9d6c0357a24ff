#include "link/kelo_tap_text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace {

// Where to cut a line that is too long to be one block: after the last white
// space in its second half, else at `limit` (never inside a surrogate pair).
qsizetype cutPoint(const QString &text, qsizetype from, qsizetype limit)
{
    for (qsizetype at = limit; at > from + (limit - from) / 2; --at) {
        if (text.at(at - 1).isSpace())
            return at;
    }
    return text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

} // namespace

int KeloTapTextState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_blocks.size());
}

QVariant KeloTapTextState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Block &block = _blocks.at(index.row());
    const qsizetype from = std::min(_anchor, _active);
    const qsizetype to = std::max(_anchor, _active);
    const auto inBlock = [&block](qsizetype offset) {
        return int(std::clamp(offset - block.start, qsizetype(0), block.length));
    };
    switch (role) {
    case SelectionStartRole:
        return inBlock(from);
    case SelectionEndRole:
        return inBlock(to);
    default:
        return {};
    }
}

QHash<int, QByteArray> KeloTapTextState::roleNames() const
{
    return {{SelectionStartRole, "selectionStart"}, {SelectionEndRole, "selectionEnd"}};
}

void KeloTapTextState::setText(const QString &text)
{
    if (_text == text)
        return;
    beginResetModel();
    _text = text;
    _anchor = _active = 0;
    _build();
    endResetModel();
    emit textChanged();
    emit selectionChanged();
}

void KeloTapTextState::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(_lineHeight, lineHeight))
        return;
    // The shown blocks are made again with the new format.
    beginResetModel();
    _lineHeight = lineHeight;
    endResetModel();
    emit formatChanged();
}

void KeloTapTextState::setLinkColor(const QColor &color)
{
    if (_linkColor == color)
        return;
    beginResetModel();
    _linkColor = color;
    endResetModel();
    emit formatChanged();
}

// Normalises the line endings for display, remembering where each line starts
// in the given text, and cuts the shown text into blocks of whole lines.
void KeloTapTextState::_build()
{
    _lineStarts.clear();
    if (_text.contains(QLatin1Char('\r'))) {
        _shown.clear();
        _shown.reserve(_text.size());
        _lineStarts.append({0, 0});
        qsizetype from = 0;
        for (qsizetype at = 0; at < _text.size(); ++at) {
            const QChar ch = _text.at(at);
            if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
                continue;
            _shown.append(QStringView(_text).mid(from, at - from));
            _shown.append(QLatin1Char('\n'));
            if (ch == QLatin1Char('\r') && at + 1 < _text.size() && _text.at(at + 1) == QLatin1Char('\n'))
                ++at;
            from = at + 1;
            _lineStarts.append({_shown.size(), from});
        }
        _shown.append(QStringView(_text).mid(from));
    } else {
        _shown = _text;
    }

    _blocks.clear();
    const qsizetype size = _shown.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype lineStart = start;
        qsizetype end = size;
        qsizetype next = size;
        forever
        {
            const qsizetype newline = _shown.indexOf(QLatin1Char('\n'), lineStart);
            const qsizetype lineEnd = newline < 0 ? size : newline;
            if (lineStart == start && lineEnd - lineStart > longLine) {
                end = next = cutPoint(_shown, lineStart, lineStart + longLine);
                break;
            }
            if (lineStart > start && lineEnd - start > blockSize) {
                end = lineStart - 1;
                next = lineStart;
                break;
            }
            if (newline < 0)
                break;
            lineStart = newline + 1;
            if (lineStart - start >= blockSize) {
                end = newline;
                next = lineStart;
                break;
            }
        }
        _blocks.append({start, end - start});
        // A text ending in a line break ends in an empty line.
        if (next == size && end < size)
            _blocks.append({size, 0});
        start = next;
    }
}

QString KeloTapTextState::blockText(int row) const
{
    if (row < 0 || row >= _blocks.size())
        return {};
    return _shown.mid(_blocks.at(row).start, _blocks.at(row).length);
}

int KeloTapTextState::blockLength(int row) const
{
    return row < 0 || row >= _blocks.size() ? 0 : int(_blocks.at(row).length);
}

void KeloTapTextState::fill(QQuickTextDocument *document, int row) const
{
    if (document)
        fill(document->textDocument(), row);
}

void KeloTapTextState::fill(QTextDocument *document, int row) const
{
    if (!document)
        return;
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QTextBlockFormat lines;
    if (_lineHeight > 0)
        lines.setLineHeight(_lineHeight, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(lines);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setForeground(_linkColor);
    link.setFontUnderline(true);
    for (const auto &piece : keloLinkPieces(blockText(row))) {
        if (piece.isLink) {
            link.setAnchorHref(piece.text);
            cursor.insertText(piece.text, link);
        } else {
            cursor.insertText(piece.text, QTextCharFormat());
        }
    }
    cursor.endEditBlock();
}

void KeloTapTextState::startSelection(int row, int position)
{
    const qsizetype at = shownOffset(row, position);
    setSelection(at, at);
}

void KeloTapTextState::extendSelection(int row, int position)
{
    setSelection(_anchor, shownOffset(row, position));
}

void KeloTapTextState::selectAll()
{
    setSelection(0, _shown.size());
}

void KeloTapTextState::clearSelection()
{
    setSelection(_active, _active);
}

QString KeloTapTextState::selectedText() const
{
    const qsizetype from = givenOffset(std::min(_anchor, _active));
    const qsizetype to = givenOffset(std::max(_anchor, _active));
    return _text.mid(from, to - from);
}

void KeloTapTextState::copySelection() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void KeloTapTextState::_open(const QString &link) const
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}

void KeloTapTextState::setSelection(qsizetype anchor, qsizetype active)
{
    if (anchor == _anchor && active == _active)
        return;
    const bool had = hasSelection();
    // Only the blocks the old or the new selection touch change.
    const int first = blockAt(std::min({_anchor, _active, anchor, active}));
    const int last = blockAt(std::max({_anchor, _active, anchor, active}));
    _anchor = anchor;
    _active = active;
    if (!_blocks.isEmpty())
        emit dataChanged(index(first), index(last), {SelectionStartRole, SelectionEndRole});
    if (had != hasSelection())
        emit selectionChanged();
}

qsizetype KeloTapTextState::shownOffset(int row, int position) const
{
    if (row < 0 || row >= _blocks.size())
        return row < 0 ? 0 : _shown.size();
    const Block &block = _blocks.at(row);
    return block.start + std::clamp(qsizetype(position), qsizetype(0), block.length);
}

qsizetype KeloTapTextState::givenOffset(qsizetype shown) const
{
    if (_lineStarts.isEmpty())
        return shown;
    const auto after =
        std::upper_bound(_lineStarts.cbegin(), _lineStarts.cend(), shown,
                         [](qsizetype offset, const LineStart &line) { return offset < line.shown; });
    const LineStart &line = *std::prev(after);
    return line.given + (shown - line.shown);
}

int KeloTapTextState::blockAt(qsizetype shown) const
{
    const auto after =
        std::upper_bound(_blocks.cbegin(), _blocks.cend(), shown,
                         [](qsizetype offset, const Block &block) { return offset < block.start; });
    return after == _blocks.cbegin() ? 0 : int(std::prev(after) - _blocks.cbegin());
}
