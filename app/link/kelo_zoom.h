#pragma once

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// State of the KeloZoom control: the transformation of the zoomed page (a zoom
// factor and a shift, kept so the page always covers the view) and `scale`, the
// zoom factor the chip and dragging go by, which follows the transformation
// only when it moves by more than 0.01.
class KeloZoomState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal maxScale READ maxScale WRITE setMaxScale NOTIFY maxScaleChanged)
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY transformChanged)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY transformChanged)
    Q_PROPERTY(qreal shiftX READ shiftX NOTIFY transformChanged)
    Q_PROPERTY(qreal shiftY READ shiftY NOTIFY transformChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY scaleChanged)
    Q_PROPERTY(QString chipText READ chipText NOTIFY scaleChanged)
public:
    using QObject::QObject;

    [[nodiscard]] qreal maxScale() const { return _maxScale; }
    void setMaxScale(qreal maxScale);
    [[nodiscard]] QSizeF viewSize() const { return _viewSize; }
    void setViewSize(QSizeF size);
    [[nodiscard]] qreal zoom() const { return _zoom; }
    [[nodiscard]] qreal shiftX() const { return _shift.x(); }
    [[nodiscard]] qreal shiftY() const { return _shift.y(); }
    [[nodiscard]] qreal scale() const { return _scale; }
    // Above 100 %: the chip shows and drags move the page instead of reaching it.
    [[nodiscard]] bool zoomed() const { return _scale > 1.01; }
    [[nodiscard]] QString chipText() const;

    // Zooms by `factor` keeping the page point under `at` (view coordinates) in place.
    Q_INVOKABLE void zoomBy(qreal factor, QPointF at);
    // Sets the zoom factor around the middle of the view.
    Q_INVOKABLE void zoomTo(qreal zoom);
    Q_INVOKABLE void moveBy(qreal dx, qreal dy);
    Q_INVOKABLE void reset();

signals:
    void maxScaleChanged();
    void transformChanged();
    void scaleChanged();

private:
    void _apply(qreal zoom, QPointF shift);

    qreal _maxScale = 4.0;
    QSizeF _viewSize;
    qreal _zoom = 1.0;
    QPointF _shift;
    qreal _scale = 1.0;
};
