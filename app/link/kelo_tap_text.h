#pragma once

#include "link/kelo_link_text.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

// State of the KeloTapText control. The text is shown in blocks of whole lines,
// one text item per block in a list view, so that only the blocks on screen are
// laid out: a long message opens and scrolls as fast as a short one. Line endings
// are shown normalised (CR LF and a lone CR start one new line); selection spans
// blocks and copies the text as it was given, line endings included.
class KeloTapTextState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // Pixel height of every line.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY formatChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY formatChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
public:
    enum Role {
        SelectionStartRole = Qt::UserRole + 1,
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
    qsizetype _anchor = 0;
    qsizetype _active = 0;
};
