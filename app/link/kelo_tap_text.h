#pragma once

#include "link/kelo_link_text.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <utility>

class QTextDocument;

// State of the KeloTapText control. The text is shown in blocks of whole lines,
// one text item per block, and only the blocks on screen have an item: a long
// message opens and scrolls as fast as a short one. As a list model it holds the
// blocks on screen (`viewTop`, `viewHeight`), in order. Every block keeps a height: estimated from
// its characters until its item has been laid out, then the measured one, so the
// place of each block, and the height of the whole, only change when a block is
// laid out for the first time. Line endings are shown normalised (CR LF and a lone
// CR start one new line); selection spans blocks and copies the text as it was
// given, line endings included.
class KeloTapTextState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Pixel height of every line.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY formatChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY formatChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The font and width the blocks are laid out in, for the estimates; no block
    // has an item while the width is 0.
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY formatChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    // The part of the text on screen, from the top of the first block.
    Q_PROPERTY(qreal viewTop READ viewTop WRITE setViewTop NOTIFY viewChanged)
    Q_PROPERTY(qreal viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewChanged)
    // The height of all blocks, and where the first block on screen is drawn.
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal shownTop READ shownTop NOTIFY layoutChanged)
    Q_PROPERTY(int firstShown READ firstShown NOTIFY layoutChanged)
public:
    enum Role {
        BlockRole = Qt::UserRole + 1,
        SelectionStartRole,
        SelectionEndRole,
    };
    Q_ENUM(Role)

    // A block of the shown text stays near this many characters; lines are kept
    // whole unless one line alone is longer than `longLine`.
    static constexpr qsizetype blockSize = 1000;
    static constexpr qsizetype longLine = 4000;

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text);
    [[nodiscard]] qreal lineHeight() const { return _lineHeight; }
    void setLineHeight(qreal lineHeight);
    [[nodiscard]] QColor linkColor() const { return _linkColor; }
    void setLinkColor(const QColor &color);
    [[nodiscard]] bool hasSelection() const { return _anchor != _active; }
    [[nodiscard]] QFont font() const { return _font; }
    void setFont(const QFont &font);
    [[nodiscard]] qreal width() const { return _width; }
    void setWidth(qreal width);
    [[nodiscard]] qreal viewTop() const { return _viewTop; }
    void setViewTop(qreal top);
    [[nodiscard]] qreal viewHeight() const { return _viewHeight; }
    void setViewHeight(qreal height);
    [[nodiscard]] qreal contentHeight() const { return _tops.isEmpty() ? 0 : _tops.constLast(); }
    [[nodiscard]] qreal shownTop() const { return blockTop(_first); }
    [[nodiscard]] int firstShown() const { return _first; }

    Q_INVOKABLE [[nodiscard]] int blockCount() const { return int(_blocks.size()); }
    // The block drawn at a height of the control (clamped to the blocks), and where a block is drawn.
    Q_INVOKABLE [[nodiscard]] int blockAtY(qreal y) const;
    Q_INVOKABLE [[nodiscard]] qreal blockTop(int row) const;
    // The height of a block's laid-out item.
    Q_INVOKABLE void measured(int row, qreal height);

    // The shown text of a block (line endings normalised).
    Q_INVOKABLE [[nodiscard]] QString blockText(int row) const;
    Q_INVOKABLE [[nodiscard]] int blockLength(int row) const;
    // Puts a block into the document of its text item: the text, every line
    // `lineHeight` pixels high, and each address underlined in `linkColor` as an
    // anchor to itself. One edit, so the item lays it out once.
    Q_INVOKABLE void fill(QQuickTextDocument *document, int row) const;
    void fill(QTextDocument *document, int row) const;

    // Selection by block and position in the block's shown text.
    Q_INVOKABLE void startSelection(int row, int position);
    Q_INVOKABLE void extendSelection(int row, int position);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // The selected part of the text as given (CR LF stays CR LF).
    Q_INVOKABLE [[nodiscard]] QString selectedText() const;
    Q_INVOKABLE void copySelection() const;

    // Opens a link in the system browser; anything that is not a web address is ignored.
    Q_INVOKABLE void _open(const QString &link) const;

signals:
    void textChanged();
    void formatChanged();
    void selectionChanged();
    void widthChanged();
    void viewChanged();
    void layoutChanged();
    // What is on screen was drawn `delta` pixels above its place (blocks laid out
    // above it turned out taller than estimated, or the width changed); the page
    // scrolls by as much, so it stays where the reader sees it.
    void shifted(qreal delta);

private:
    struct Block
    {
        qsizetype start = 0; // in the shown text
        qsizetype length = 0;
    };
    struct LineStart
    {
        qsizetype shown = 0;
        qsizetype given = 0;
    };

    void _build();
    void _estimate();
    void _layOutFrom(int row);
    void _updateShown();
    void _reset(const std::function<void()> &change);
    [[nodiscard]] std::pair<int, int> _range() const;
    // Draws the blocks `lead` higher than their place until the page follows.
    void _follow(qreal lead);
    void _settle();
    [[nodiscard]] int _blockAt(qreal y) const;
    [[nodiscard]] qreal _top(int row) const;
    [[nodiscard]] qreal _estimate(const Block &block, qreal advance) const;
    void setSelection(qsizetype anchor, qsizetype active);
    [[nodiscard]] qsizetype shownOffset(int row, int position) const;
    [[nodiscard]] qsizetype givenOffset(qsizetype shown) const;
    [[nodiscard]] int blockAt(qsizetype shown) const;

    QString _text;
    QString _shown;
    QList<Block> _blocks;
    QList<LineStart> _lineStarts;
    qreal _lineHeight = 0;
    QColor _linkColor;
    QFont _font;
    qreal _width = 0;
    qreal _viewTop = 0;
    qreal _viewHeight = 0;
    // Per block: its height, estimated or measured, and where it starts (one more: the end).
    QList<qreal> _heights;
    QList<qreal> _tops;
    // The blocks on screen: [_first, _first + _count).
    int _first = 0;
    int _count = 0;
    // Changing the blocks on screen makes and lays out their items, which can move the
    // view again; that change waits until the one under way is done.
    bool _updating = false;
    bool _again = false;
    // How far the blocks are drawn above their place until the page follows them.
    qreal _lead = 0;
    bool _settling = false;
    qsizetype _anchor = 0;
    qsizetype _active = 0;
};
