#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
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
// theme and repaints only when the theme's colours, its brightness or its own
// size change. Children are drawn above it.
class HudBackground : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)
public:
    explicit HudBackground(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
    [[nodiscard]] int paintCount() const { return _paintCount; }
    [[nodiscard]] const HudPainter &painter() const { return _painter; }
    // Takes a new painter; asks for a repaint only when it differs.
    bool setPainter(const HudPainter &painter);

signals:
    void painted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    HudPainter _painter;
    int _paintCount = 0;
};

// A rounded box with its soft shadows, as `hudPanel` and `neonGlow` describe
// them: shadows first, then (when `fillStart` is set) a fill running from the
// top-left to the bottom-right corner and a 1 px border. The item covers the
// box plus `extent` on every side, so place it with
// `anchors.fill: box; anchors.margins: -extent`.
class HudBox : public QQuickPaintedItem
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
    // Where the box lies when the item shows only part of a taller box (item
    // coordinates): its top and height. By default the box fills the item less `extent`.
    Q_PROPERTY(qreal boxY READ boxY WRITE setBoxY NOTIFY boxChanged)
    Q_PROPERTY(qreal boxHeight READ boxHeight WRITE setBoxHeight NOTIFY boxChanged)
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
    [[nodiscard]] qreal boxY() const { return _boxY; }
    void setBoxY(qreal y);
    [[nodiscard]] qreal boxHeight() const { return _boxHeight; }
    void setBoxHeight(qreal height);

    void paint(QPainter *painter) override;

    // The shadow of a box of `box` size as an image covering the box plus
    // `margin` on each side. Exposed for tests.
    static QImage render(const BoxShadow &shadow, QSizeF box, qreal radius, qreal margin, qreal scale = 1);

signals:
    void shadowsChanged();
    void boxChanged();

private:
    void _setColor(QColor &field, const QColor &color);
    void _setGeometry(qreal &field, qreal value);
    // Paints one shadow of `box`; a tall box's shadow is rendered short and its
    // straight middle stretched, which is exact away from the corners.
    void _paintShadow(QPainter *painter, const BoxShadow &shadow, const QRectF &box, qreal margin,
                      qreal scale) const;

    QVariantList _shadowsVariant;
    QList<BoxShadow> _shadows;
    qreal _radius = 16;
    QColor _fillStart, _fillEnd, _border;
    qreal _boxY = qQNaN();
    qreal _boxHeight = -1;
};
