#include "link/kelo_tap_text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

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
    return parent.isValid() ? 0 : _count;
}

QVariant KeloTapTextState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = _first + index.row();
    const Block &block = _blocks.at(row);
    const qsizetype from = std::min(_anchor, _active);
    const qsizetype to = std::max(_anchor, _active);
    const auto inBlock = [&block](qsizetype offset) {
        return int(std::clamp(offset - block.start, qsizetype(0), block.length));
    };
    switch (role) {
    case BlockRole:
        return row;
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
    return {{BlockRole, "block"}, {SelectionStartRole, "selectionStart"}, {SelectionEndRole, "selectionEnd"}};
}

void KeloTapTextState::setText(const QString &text)
{
    if (_text == text)
        return;
    _reset([&] {
        _text = text;
        _anchor = _active = 0;
        _build();
    });
    emit textChanged();
    emit selectionChanged();
}

void KeloTapTextState::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(_lineHeight, lineHeight))
        return;
    _reset([&] { _lineHeight = lineHeight; });
    emit formatChanged();
}

void KeloTapTextState::setLinkColor(const QColor &color)
{
    if (_linkColor == color)
        return;
    _reset([&] { _linkColor = color; });
    emit formatChanged();
}

void KeloTapTextState::setFont(const QFont &font)
{
    if (_font == font)
        return;
    _reset([&] { _font = font; });
    emit formatChanged();
}

void KeloTapTextState::setWidth(qreal width)
{
    if (qFuzzyCompare(_width, width))
        return;
    // Every block wraps anew. The items on screen are kept: they take the new width
    // from `width` and are measured again as they wrap. The first block on screen
    // stays where it is drawn, so the reader keeps their place.
    const int kept = _count > 0 ? _first : 0;
    const qreal keptAt = _top(kept) - _lead;
    _width = width;
    _estimate();
    _follow(_top(kept) - keptAt);
    emit widthChanged();
    emit layoutChanged();
    _updateShown();
}

void KeloTapTextState::setViewTop(qreal top)
{
    if (qFuzzyCompare(_viewTop, top))
        return;
    _viewTop = top;
    emit viewChanged();
    _updateShown();
}

void KeloTapTextState::setViewHeight(qreal height)
{
    if (qFuzzyCompare(_viewHeight, height))
        return;
    _viewHeight = height;
    emit viewChanged();
    _updateShown();
}

int KeloTapTextState::blockAtY(qreal y) const
{
    return _blockAt(y + _lead);
}

qreal KeloTapTextState::blockTop(int row) const
{
    return _top(row) - _lead;
}

int KeloTapTextState::_blockAt(qreal y) const
{
    if (_blocks.isEmpty())
        return -1;
    const auto after = std::upper_bound(_tops.cbegin(), _tops.cend() - 1, y);
    return std::clamp(int(after - _tops.cbegin()) - 1, 0, int(_blocks.size()) - 1);
}

qreal KeloTapTextState::_top(int row) const
{
    return _tops.isEmpty() ? 0 : _tops.at(std::clamp(row, 0, int(_tops.size()) - 1));
}

void KeloTapTextState::measured(int row, qreal height)
{
    if (row < 0 || row >= _heights.size() || height <= 0 || qFuzzyCompare(_heights.at(row), height))
        return;
    _heights[row] = height;
    _layOutFrom(row);
    emit layoutChanged();
    _updateShown();
}

// The height of a block from its characters: each line takes as many rows as its
// characters fill at the font's average width, and at least one.
qreal KeloTapTextState::_estimate(const Block &block, qreal advance) const
{
    // Text layout keeps lengths in 64ths of a pixel.
    const qreal lineHeight =
        std::round((_lineHeight > 0 ? _lineHeight : QFontMetricsF(_font).lineSpacing()) * 64) / 64;
    const qsizetype perRow =
        _width > 0 && advance > 0 ? std::max<qsizetype>(1, qsizetype(_width / advance)) : 0;
    qsizetype rows = 0;
    qsizetype lineStart = block.start;
    const qsizetype end = block.start + block.length;
    forever
    {
        const qsizetype newline = _shown.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype lineEnd = newline < 0 || newline > end ? end : newline;
        const qsizetype length = lineEnd - lineStart;
        rows += perRow > 0 ? std::max<qsizetype>(1, (length + perRow - 1) / perRow) : 1;
        if (lineEnd >= end)
            break;
        lineStart = lineEnd + 1;
    }
    return rows * lineHeight;
}

// Every block's height from its characters, until its item is laid out.
void KeloTapTextState::_estimate()
{
    const qreal advance = QFontMetricsF(_font).averageCharWidth();
    _heights.resize(_blocks.size());
    for (qsizetype row = 0; row < _blocks.size(); ++row)
        _heights[row] = _estimate(_blocks.at(row), advance);
    _tops.resize(_blocks.size() + 1);
    _tops[0] = 0;
    _layOutFrom(0);
}

// A change to the text or its format: every block is estimated anew and the items
// on screen are made again. Making them lays them out, which can move the view;
// that is followed once the reset is done.
void KeloTapTextState::_reset(const std::function<void()> &change)
{
    _updating = true;
    beginResetModel();
    change();
    _lead = 0;
    _estimate();
    const auto [first, end] = _range();
    _first = first;
    _count = end - first;
    endResetModel();
    _updating = false;
    emit layoutChanged();
    _updateShown();
}

// The blocks that fall in the part on screen: [first, end).
std::pair<int, int> KeloTapTextState::_range() const
{
    const qreal top = std::max<qreal>(0, _viewTop) + _lead;
    const qreal bottom = _viewTop + _viewHeight + _lead;
    if (_blocks.isEmpty() || _width <= 0 || bottom <= top || top >= contentHeight())
        return {0, 0};
    return {_blockAt(top), _blockAt(std::nextafter(bottom, top)) + 1};
}

void KeloTapTextState::_follow(qreal lead)
{
    _lead = lead;
    if (_lead != 0 && !_settling) {
        _settling = true;
        QMetaObject::invokeMethod(this, &KeloTapTextState::_settle, Qt::QueuedConnection);
    }
}

// The page catches up with blocks that were drawn above their place: it scrolls
// by as much, and they go back to their place, in one step between two frames.
void KeloTapTextState::_settle()
{
    _settling = false;
    const qreal lead = std::exchange(_lead, 0);
    if (lead == 0)
        return;
    emit layoutChanged();
    emit shifted(lead);
}

void KeloTapTextState::_layOutFrom(int row)
{
    for (qsizetype at = row; at < _heights.size(); ++at)
        _tops[at + 1] = _tops.at(at) + _heights.at(at);
}

// Makes the list hold the blocks on screen, adding and removing at its ends so the
// items that stay on screen are kept. Blocks added above the first one that stays
// are laid out as they are added; if they are taller or shorter than estimated,
// the blocks are drawn that much higher or lower (`_lead`), so what was on screen
// stays in place, until the page follows (`shifted`).
void KeloTapTextState::_updateShown()
{
    if (_updating) {
        _again = true;
        return;
    }
    _updating = true;
    do {
        _again = false;
        const auto [first, end] = _range();
        const int oldFirst = _first;
        const int oldEnd = _first + _count;
        if (first >= oldEnd || end <= oldFirst || first == end) {
            if (_count > 0) {
                beginRemoveRows({}, 0, _count - 1);
                _count = 0;
                endRemoveRows();
            }
            if (end > first) {
                beginInsertRows({}, 0, end - first - 1);
                _first = first;
                _count = end - first;
                endInsertRows();
            }
            emit layoutChanged();
            continue;
        }
        if (first > oldFirst) {
            beginRemoveRows({}, 0, first - oldFirst - 1);
            _first = first;
            _count = oldEnd - first;
            endRemoveRows();
        }
        if (end < oldEnd) {
            beginRemoveRows({}, end - _first, _count - 1);
            _count = end - _first;
            endRemoveRows();
        }
        if (end > _first + _count) {
            beginInsertRows({}, _count, end - _first - 1);
            _count = end - _first;
            endInsertRows();
        }
        if (first < oldFirst) {
            const int kept = oldFirst;
            const qreal keptTop = _top(kept);
            beginInsertRows({}, 0, oldFirst - first - 1);
            _first = first;
            _count += oldFirst - first;
            endInsertRows();
            _follow(_lead + _top(kept) - keptTop);
        }
        emit layoutChanged();
    } while (_again);
    _updating = false;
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
    const int from = std::max(first, _first) - _first;
    const int to = std::min(last, _first + _count - 1) - _first;
    if (from <= to)
        emit dataChanged(index(from), index(to), {SelectionStartRole, SelectionEndRole});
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
