#include "controls/hud.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>
#include <cstring>
#include <vector>

HudPainter HudPainter::fromTheme(const HudTheme &theme)
{
    return {theme.primary, theme.secondary, theme.background, theme.isDark()};
}

bool HudPainter::shouldRepaint(const HudPainter &old) const
{
    return primary != old.primary || secondary != old.secondary || background != old.background ||
           dark != old.dark;
}

QList<qreal> HudPainter::gridLines(qreal length)
{
    QList<qreal> lines;
    for (qreal at = 0; at < length; at += gridStep)
        lines.append(at);
    return lines;
}

void HudPainter::_glow(QPainter *canvas, QPointF centre, qreal radius, const QColor &color, qreal alpha)
{
    if (radius <= 0)
        return;
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, withOpacity(color, alpha));
    gradient.setColorAt(1, withOpacity(color, 0));
    canvas->setPen(Qt::NoPen);
    canvas->setBrush(gradient);
    canvas->drawEllipse(centre, radius, radius);
}

void HudPainter::paint(QPainter *canvas, const QSizeF &size) const
{
    const qreal w = size.width(), h = size.height();
    if (w <= 0 || h <= 0)
        return;

    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, background);
    fill.setColorAt(1, blendOver(withOpacity(primary, dark ? 0.05 : 0.04), background));
    canvas->fillRect(QRectF(0, 0, w, h), fill);

    const qreal r = 0.55 * std::max(w, h);
    canvas->setRenderHint(QPainter::Antialiasing, true);
    _glow(canvas, {0.08 * w, 0.02 * h}, r, primary, dark ? 0.16 : 0.07);
    _glow(canvas, {0.95 * w, 0.92 * h}, 0.9 * r, secondary, dark ? 0.12 : 0.05);

    // One device-independent pixel per line, exactly on the 36 px grid.
    canvas->setRenderHint(QPainter::Antialiasing, false);
    const QColor line = dark ? withOpacity(Qt::white, 0.035) : withOpacity(primary, 0.05);
    for (qreal x : gridLines(w))
        canvas->fillRect(QRectF(x, 0, 1, h), line);
    for (qreal y : gridLines(h))
        canvas->fillRect(QRectF(0, y, w, 1), line);
}

HudBackground::HudBackground(QQuickItem *parent)
    : QQuickPaintedItem(parent), _painter(HudPainter::fromTheme(Theme::instance()->current()))
{
    setOpaquePainting(true);
    connect(Theme::instance(), &Theme::changed, this,
            [this] { setPainter(HudPainter::fromTheme(Theme::instance()->current())); });
}

bool HudBackground::setPainter(const HudPainter &painter)
{
    const bool repaint = painter.shouldRepaint(_painter);
    _painter = painter;
    if (repaint)
        update();
    return repaint;
}

void HudBackground::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void HudBackground::paint(QPainter *painter)
{
    _painter.paint(painter, size());
    ++_paintCount;
    emit painted();
}

namespace {

// One pass of a box blur of radius r over rows (or columns) of an 8-bit mask.
void boxBlur(std::vector<float> &data, int width, int height, int r, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int stride = horizontal ? 1 : width;
    std::vector<float> line(static_cast<size_t>(length));
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        float *base = data.data() + (horizontal ? l * width : l);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = base[i * stride];
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            base[i * stride] = sum * scale;
            const int out = i - r, in = i + r + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

} // namespace

QImage HudBox::render(const BoxShadow &shadow, QSizeF box, qreal radius, qreal margin, qreal scale)
{
    const QSize pixels = ((box + QSizeF(2 * margin, 2 * margin)) * scale).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels.isEmpty() || shadow.color.alpha() == 0)
        return image;

    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QRectF shape = QRectF(QPointF(margin, margin), box)
                                 .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
        const qreal corner = std::max<qreal>(0, radius + shadow.spread);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(shape, corner, corner);
    }

    // Three box passes approximate the Gaussian of a box shadow's blur.
    const qreal sigma = shadow.blurRadius > 0 ? (shadow.blurRadius * 0.57735 + 0.5) * scale : 0;
    const int r = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    const int w = pixels.width(), h = pixels.height();
    std::vector<float> data(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            data[size_t(y * w + x)] = row[x];
    }
    if (r > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(data, w, h, r, true);
            boxBlur(data, w, h, r, false);
        }
    }
    for (int y = 0; y < h; ++y) {
        uchar *row = mask.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = uchar(std::clamp(std::lround(data[size_t(y * w + x)]), 0L, 255L));
    }

    QPainter p(&image);
    p.fillRect(image.rect(), shadow.color);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    return image;
}

HudBox::HudBox(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void HudBox::setShadows(const QVariantList &shadows)
{
    if (shadows == _shadowsVariant)
        return;
    _shadowsVariant = shadows;
    _shadows.clear();
    for (const QVariant &entry : shadows) {
        const QVariantMap map = entry.toMap();
        _shadows.append({map.value(QStringLiteral("color")).value<QColor>(),
                         map.value(QStringLiteral("blurRadius")).toReal(),
                         map.value(QStringLiteral("spread")).toReal()});
    }
    emit shadowsChanged();
    update();
}

void HudBox::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    emit boxChanged();
    update();
}

void HudBox::_setColor(QColor &field, const QColor &color)
{
    if (field == color)
        return;
    field = color;
    emit boxChanged();
    update();
}

void HudBox::setFillStart(const QColor &color)
{
    _setColor(_fillStart, color);
}

void HudBox::setFillEnd(const QColor &color)
{
    _setColor(_fillEnd, color);
}

void HudBox::setBorder(const QColor &color)
{
    _setColor(_border, color);
}

qreal HudBox::extent() const
{
    qreal most = 0;
    for (const auto &shadow : _shadows) {
        const qreal sigma = shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0;
        most = std::max(most, std::ceil(3 * sigma + shadow.spread));
    }
    return most;
}

void HudBox::setBoxY(qreal y)
{
    _setGeometry(_boxY, y);
}

void HudBox::setBoxHeight(qreal height)
{
    _setGeometry(_boxHeight, height);
}

void HudBox::_setGeometry(qreal &field, qreal value)
{
    if (field == value || (qIsNaN(field) && qIsNaN(value)))
        return;
    field = value;
    emit boxChanged();
    update();
}

void HudBox::_paintShadow(QPainter *painter, const BoxShadow &shadow, const QRectF &box, qreal margin,
                          qreal scale) const
{
    // Rows further than this from the top and bottom edges see only straight sides.
    const qreal edge = std::ceil(margin + _radius + std::abs(shadow.spread) + 1);
    if (box.height() <= 2 * edge + 1) {
        QImage image = render(shadow, box.size(), _radius, margin, scale);
        image.setDevicePixelRatio(scale);
        painter->drawImage(box.topLeft() - QPointF(margin, margin), image);
        return;
    }
    const QImage image = render(shadow, QSizeF(box.width(), 2 * edge + 1), _radius, margin, scale);
    const qreal width = box.width() + 2 * margin;
    const qreal head = margin + edge; // rows of the image above the straight middle
    const qreal left = box.left() - margin;
    const auto source = [&](qreal top, qreal height) {
        return QRectF(0, top * scale, image.width(), height * scale);
    };
    painter->drawImage(QRectF(left, box.top() - margin, width, head), image, source(0, head));
    painter->drawImage(QRectF(left, box.top() + edge, width, box.height() - 2 * edge), image,
                       source(head, 1));
    painter->drawImage(QRectF(left, box.bottom() - edge, width, head), image, source(head + 1, head));
}

void HudBox::paint(QPainter *painter)
{
    const qreal margin = extent();
    const QRectF box(margin, qIsNaN(_boxY) ? margin : _boxY, width() - 2 * margin,
                     _boxHeight < 0 ? height() - 2 * margin : _boxHeight);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // Of a box taller than the item only the part near the item is drawn; its cut
    // edges lie far enough outside that neither corners nor shadows show.
    const qreal reach = margin + _radius + 1;
    const QRectF shown = box.intersected(QRectF(box.left(), -reach, box.width(), height() + 2 * reach));
    if (shown.isEmpty())
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1;
    for (const auto &shadow : _shadows)
        _paintShadow(painter, shadow, shown, margin, scale);
    if (!_fillStart.isValid())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, _fillStart);
    fill.setColorAt(1, _fillEnd.isValid() ? _fillEnd : _fillStart);
    painter->setBrush(fill);
    if (_border.isValid() && _border.alpha() > 0)
        painter->setPen(QPen(_border, 1));
    else
        painter->setPen(Qt::NoPen);
    const QRectF edge = shown.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->drawRoundedRect(edge, std::max<qreal>(0, _radius - 0.5), std::max<qreal>(0, _radius - 0.5));
}
