#include "link/kelo_zoom.h"

#include <QtMath>

namespace {
// Changes of the zoom factor smaller than this do not count.
constexpr qreal scaleStep = 0.01;
} // namespace

void KeloZoomState::setMaxScale(qreal maxScale)
{
    if (qFuzzyCompare(_maxScale, maxScale))
        return;
    _maxScale = maxScale;
    emit maxScaleChanged();
    _apply(_zoom, _shift);
}

void KeloZoomState::setViewSize(QSizeF size)
{
    if (_viewSize == size)
        return;
    _viewSize = size;
    _apply(_zoom, _shift);
    emit transformChanged();
}

QString KeloZoomState::chipText() const
{
    return QString::number(qRound(_scale * 100)) + QStringLiteral("%  \u2192  100%");
}

void KeloZoomState::zoomBy(qreal factor, QPointF at)
{
    const qreal zoom = qBound(1.0, _zoom * factor, _maxScale);
    // The page point under `at` stays under it: at = shift + point * zoom.
    const QPointF point = (at - _shift) / _zoom;
    _apply(zoom, at - point * zoom);
}

void KeloZoomState::zoomTo(qreal zoom)
{
    const QPointF middle(_viewSize.width() / 2, _viewSize.height() / 2);
    zoomBy(zoom / _zoom, middle);
}

void KeloZoomState::moveBy(qreal dx, qreal dy)
{
    if (zoomed())
        _apply(_zoom, _shift + QPointF(dx, dy));
}

void KeloZoomState::reset()
{
    _apply(1.0, {});
}

void KeloZoomState::_apply(qreal zoom, QPointF shift)
{
    zoom = qBound(1.0, zoom, _maxScale);
    // The zoomed page always covers the view: no empty band at any edge.
    const qreal minX = _viewSize.width() * (1 - zoom);
    const qreal minY = _viewSize.height() * (1 - zoom);
    shift = QPointF(qBound(minX, shift.x(), 0.0), qBound(minY, shift.y(), 0.0));
    if (qFuzzyCompare(zoom, _zoom) && shift == _shift)
        return;
    _zoom = zoom;
    _shift = shift;
    emit transformChanged();
    if (qAbs(_zoom - _scale) > scaleStep) {
        _scale = _zoom;
        emit scaleChanged();
    }
}
