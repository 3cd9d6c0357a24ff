#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "theme/theme.h"

// Paints the HUD page background: a vertical gradient, two coloured light pools
// and a 36 px grid anchored at the top-left corner.
class HudPainter
{
public:
    static constexpr qreal gridStep = 36;

    QColor primary;
    QColor secondary;
    QColor background;
    bool dark = true;

    static HudPainter fromTheme(const HudTheme &theme);

    void paint(QPainter *canvas, const QSizeF &size) const;
    [[nodiscard]] bool shouldRepaint(const HudPainter &old) const;

    // Positions of the grid lines along one side of the given length.
    [[nodiscard]] static QList<qreal> gridLines(qreal length);

private:
    static void _glow(QPainter *canvas, QPointF centre, qreal radius, const QColor &color, qreal alpha);
};

// The page background behind every body of the app's pages. It follows the
// theme and draws anew only when the theme's colours, its brightness or its own
// size change. Every page has one, all of a size, so the picture is painted once
// and shared: opening a page costs no painting. Children are drawn above it.
class HudBackground : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit HudBackground(QQuickItem *parent = nullptr);

    [[nodiscard]] const HudPainter &painter() const { return _painter; }
    // Takes a new painter; asks for a redraw only when it differs.
    bool setPainter(const HudPainter &painter);
    // The picture for a painter and a size in device pixels, painted at most once
    // while it is the one in use.
    [[nodiscard]] static QImage picture(const HudPainter &painter, QSize pixels, qreal scale);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    HudPainter _painter;
    bool _stale = true;
};

// A rounded box with its soft shadows, as `hudPanel` and `neonGlow` describe
// them: shadows first, then (when `fillStart` is set) a fill running from the
// top-left to the bottom-right corner and a 1 px border. The item covers the
// box plus `extent` on every side, so place it with
// `anchors.fill: box; anchors.margins: -extent`.
//
// The box is drawn as scene-graph image nodes. A box taller than its corners
// is three images: its top and bottom ends, and a middle rendered two rows
// high and stretched, which is exact there because every layer is straight
// along the sides and the fill's gradient is linear. Moving the box (a page
// scrolling) renders nothing; only a change of its size or look does, and then
// only the ends and the two middle rows.
class HudBox : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A list of {color, blurRadius, spread} maps, as Theme.glow() and Theme.panel().shadows give.
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY boxChanged)
    Q_PROPERTY(QColor fillStart READ fillStart WRITE setFillStart NOTIFY boxChanged)
    Q_PROPERTY(QColor fillEnd READ fillEnd WRITE setFillEnd NOTIFY boxChanged)
    Q_PROPERTY(QColor border READ border WRITE setBorder NOTIFY boxChanged)
    Q_PROPERTY(qreal extent READ extent NOTIFY shadowsChanged)
    // How many times the box's images have been rendered; for tests and benchmarks.
    Q_PROPERTY(int renderCount READ renderCount NOTIFY rendered)
public:
    explicit HudBox(QQuickItem *parent = nullptr);

    [[nodiscard]] QVariantList shadows() const { return _shadowsVariant; }
    void setShadows(const QVariantList &shadows);
    [[nodiscard]] qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    [[nodiscard]] QColor fillStart() const { return _fillStart; }
    void setFillStart(const QColor &color);
    [[nodiscard]] QColor fillEnd() const { return _fillEnd; }
    void setFillEnd(const QColor &color);
    [[nodiscard]] QColor border() const { return _border; }
    void setBorder(const QColor &color);
    [[nodiscard]] qreal extent() const;
    [[nodiscard]] int renderCount() const { return _renderCount; }

    // The shadow of a box of `box` size as an image covering the box plus
    // `margin` on each side. Exposed for tests.
    static QImage render(const BoxShadow &shadow, QSizeF box, qreal radius, qreal margin, qreal scale = 1);

    // The pieces of a box whose item is `size` large, rendered at `scale` device
    // pixels per pixel: each image with the item rectangle it covers. Exposed for tests.
    struct Piece
    {
        QImage image;
        QRectF target;
        QRectF source; // in the image's pixels
    };
    [[nodiscard]] QList<Piece> pieces(QSizeF size, qreal scale) const;

signals:
    void shadowsChanged();
    void boxChanged();
    void rendered();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void _setColor(QColor &field, const QColor &color);
    void _changed();
    // Rows further than this from the box's top and bottom edges see only straight sides.
    [[nodiscard]] qreal _edge() const;
    // Every shadow of a box `boxHeight` tall and as wide as the item's box, in one image.
    [[nodiscard]] QImage _shadowImage(QSizeF size, qreal boxHeight, qreal scale) const;
    // The device pixel rows [first, first + count) of the item: shadows, fill and border.
    [[nodiscard]] QImage _rows(QSizeF size, int first, int count, qreal scale) const;

    QVariantList _shadowsVariant;
    QList<BoxShadow> _shadows;
    qreal _radius = 16;
    QColor _fillStart, _fillEnd, _border;
    bool _dirty = true;
    bool _uploaded = false;
    int _renderCount = 0;
    QList<Piece> _pieces;
    // The shadows of a short box of the same width, kept while only the height changes.
    mutable QImage _shadowStrip;
    mutable QSizeF _shadowStripKey; // item width and scale it was rendered for
};
