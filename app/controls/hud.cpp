/*
 * Paints two Qt Quick items into images and shows them through image nodes. HudBackground draws a
 * gradient, two glows and a one-pixel grid from a HudPainter's colours. It keeps recent pictures
 * in a shared cache and uploads a new texture only when a colour, size or pixel-ratio change marks
 * it stale. HudBox draws a rounded box with blurred shadows, a gradient fill and a border. A
 * change marks it dirty and asks for a polish; updatePolish then renders it on the CPU into
 * pieces, and updatePaintNode turns those pieces into textures once per render. A tall box becomes
 * a top, a bottom and a two-row middle that the scene graph stretches.
 */
#include "controls/hud.h"

#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

#include <cmath>
#include <cstring>
#include <vector>

HudPainter HudPainter::fromTheme(const HudTheme &theme)
{
    return {theme.primary, theme.secondary, theme.background, theme.isDark()};
}

// These four fields are the painter's whole identity: they decide both whether HudBackground
// repaints and whether a cached picture matches.
bool HudPainter::shouldRepaint(const HudPainter &old) const
{
    return primary != old.primary || secondary != old.secondary || background != old.background ||
           dark != old.dark;
}

// Offsets 0, gridStep, 2 × gridStep and so on, strictly below length. With a step of 36, a length
// of 100 gives 0, 36 and 72, and a length of 0 or less gives none.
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
    // The top is the plain background; the bottom is the primary colour at a faint opacity,
    // blended over it.
    fill.setColorAt(1, blendOver(withOpacity(primary, dark ? 0.05 : 0.04), background));
    canvas->fillRect(QRectF(0, 0, w, h), fill);

    // Example: 800 × 600 gives r = 440. The primary glow sits near the top left, and a secondary
    // glow of radius 396 sits near the bottom right.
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
    : QQuickItem(parent), _painter(HudPainter::fromTheme(Theme::instance()->current()))
{
    setFlag(ItemHasContents);
    // Every theme change goes through setPainter, which repaints only when one of the three
    // colours or the dark flag differs.
    connect(Theme::instance(), &Theme::changed, this,
            [this] { setPainter(HudPainter::fromTheme(Theme::instance()->current())); });
}

bool HudBackground::setPainter(const HudPainter &painter)
{
    // The painter is stored either way; only a difference marks the texture stale and schedules a
    // sync.
    const bool repaint = painter.shouldRepaint(_painter);
    _painter = painter;
    if (repaint) {
        _stale = true;
        update();
    }
    return repaint;
}

void HudBackground::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A new pixel ratio changes the picture's pixel size, so the texture must be rebuilt; a move
    // alone keeps it.
    if (change == ItemDevicePixelRatioHasChanged) {
        _stale = true;
        update();
    }
}

void HudBackground::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        _stale = true;
        update();
    }
}

QImage HudBackground::picture(const HudPainter &painter, QSize pixels, qreal scale)
{
    // The pictures in use: one per theme is enough while the window keeps its size,
    // and a second covers a change of theme or a page of another size.
    struct Entry
    {
        HudPainter painter;
        QSize pixels;
        qreal scale;
        QImage image;
    };
    // Most recently used first, with at most two entries. Entries are keyed by pixel size, scale
    // and the painter's colours.
    static QList<Entry> cache;
    // Each window's scene graph may sync on a thread of its own.
    static QMutex lock;
    const QMutexLocker locked(&lock);
    for (qsizetype at = 0; at < cache.size(); ++at) {
        const Entry &entry = cache.at(at);
        if (entry.pixels == pixels && entry.scale == scale && !painter.shouldRepaint(entry.painter)) {
            cache.move(at, 0);
            return cache.constFirst().image;
        }
    }
    // An opaque format is enough because the gradient fills every pixel. The pixel ratio lets
    // paint work in logical units, so it is given the pixel size divided by scale.
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    QPainter canvas(&image);
    painter.paint(&canvas, QSizeF(pixels) / scale);
    canvas.end();
    cache.prepend({painter, pixels, scale, image});
    if (cache.size() > 2)
        cache.removeLast();
    return image;
}

QSGNode *HudBackground::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const qreal scale = window()->effectiveDevicePixelRatio();
    const QSize pixels = (size() * scale).toSize();
    if (pixels.isEmpty()) {
        // With no pixels, the old node is deleted and null is returned, so the item draws nothing
        // until it has a size.
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node) {
        node = window()->createImageNode();
        // The node owns its texture, so a texture is freed when it is replaced or when the node is
        // destroyed.
        node->setOwnsTexture(true);
        _stale = true;
    }
    if (_stale) {
        node->setTexture(window()->createTextureFromImage(picture(_painter, pixels, scale)));
        _stale = false;
    }
    node->setRect(boundingRect());
    return node;
}

namespace {

// One pass of a box blur of radius r over rows (or columns) of an 8-bit mask.
void boxBlur(std::vector<float> &data, int width, int height, int r, bool horizontal)
{
    // Rows and columns share one loop: a row is walked with stride 1, a column with stride width.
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
        // The first window covers [-r, r] around position 0, with positions outside the line
        // counting as zero, so the edges fade.
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            base[i * stride] = sum * scale;
            const int out = i - r, in = i + r + 1;
            // Slides the window one step: it adds the value entering at i + r + 1 and drops the
            // one leaving at i − r. Example: r = 1 over 0, 255, 0 gives 85, 85, 85.
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

} // namespace

QImage HudBox::render(const BoxShadow &shadow, QSizeF box, qreal radius, qreal margin, qreal scale)
{
    // The image covers the box plus the margin on every side, in device pixels.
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
        // Drawn in logical units through the scale. A positive spread grows the shape and its
        // corner on every side and a negative one shrinks them; the corner never goes below zero.
        const QRectF shape = QRectF(QPointF(margin, margin), box)
                                 .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
        const qreal corner = std::max<qreal>(0, radius + shadow.spread);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(shape, corner, corner);
    }

    // Three box passes approximate the Gaussian of a box shadow's blur.
    const qreal sigma = shadow.blurRadius > 0 ? (shadow.blurRadius * 0.57735 + 0.5) * scale : 0;
    // The box radius whose three passes match sigma. Example: blurRadius 10 at scale 1 gives a
    // sigma of about 6.27 and r = round(5.79) = 6.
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
    // DestinationIn keeps the solid shadow colour only where the mask has alpha, scaled by that
    // alpha.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    return image;
}

HudBox::HudBox(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void HudBox::_changed()
{
    _dirty = true;
    // Rendering waits for updatePolish, so several changes made before the next frame cause only
    // one render.
    polish();
}

void HudBox::setShadows(const QVariantList &shadows)
{
    // An equal list changes nothing. Each entry is a map with color, blurRadius and spread.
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
    // Shadows and radius shape the cached shadow strip, so changing either discards it. The colour
    // setters keep the strip, because the fill and border are drawn over it anew on each render.
    _shadowStrip = QImage();
    emit shadowsChanged();
    _changed();
}

void HudBox::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, _radius))
        return;
    _radius = radius;
    _shadowStrip = QImage();
    emit boxChanged();
    _changed();
}

void HudBox::_setColor(QColor &field, const QColor &color)
{
    if (field == color)
        return;
    field = color;
    emit boxChanged();
    _changed();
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
        // Each shadow needs three sigmas of blur plus its spread around the box; the largest,
        // rounded up, is the margin. Example: blurRadius 10 with spread 2 gives ceil(18.82 + 2) =
        // 21.
        most = std::max(most, std::ceil(3 * sigma + shadow.spread));
    }
    return most;
}

qreal HudBox::_edge() const
{
    qreal spread = 0;
    for (const auto &shadow : _shadows)
        spread = std::max(spread, std::abs(shadow.spread));
    // How far from the box's top or bottom the shadows and corners still curve: extent, radius,
    // the largest spread and one more, rounded up. Example: extent 21, radius 8 and spread 2 give
    // 32.
    return std::ceil(extent() + _radius + spread + 1);
}

void HudBox::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move changes nothing in the images: the scene graph places them.
    if (newGeometry.size() != oldGeometry.size())
        _changed();
}

void HudBox::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Entering a window matters because updatePolish does nothing without one.
    if (change == ItemDevicePixelRatioHasChanged || (change == ItemSceneChange && value.window))
        _changed();
}

QImage HudBox::_shadowImage(QSizeF size, qreal boxHeight, qreal scale) const
{
    const qreal margin = extent();
    // The box keeps the item's width less the margins but takes the given height, so a short strip
    // can stand in for a tall box.
    const QSizeF box(size.width() - 2 * margin, boxHeight);
    QImage image(((box + QSizeF(2 * margin, 2 * margin)) * scale).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const auto &shadow : _shadows)
        painter.drawImage(0, 0, render(shadow, box, _radius, margin, scale));
    return image;
}

QImage HudBox::_rows(QSizeF size, int first, int count, qreal scale) const
{
    QImage image(int(std::ceil(size.width() * scale)), count, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const qreal margin = extent();
    const QRectF box(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
    QPainter painter(&image);
    // Shifting by first device rows before scaling lets the drawing below use the item's logical
    // coordinates, while only rows first to first + count − 1 land in the image.
    painter.translate(0, -first);
    painter.scale(scale, scale);

    const qreal edge = _edge();
    // A box no taller than two edges plus one has no straight middle to stretch, so its shadows
    // are rendered at full height.
    if (box.height() <= 2 * edge + 1) {
        const QImage shadows = _shadowImage(size, box.height(), scale);
        painter.drawImage(QRectF(0, 0, shadows.width() / scale, shadows.height() / scale), shadows);
    } else {
        // A tall box's shadows are those of a short one with the straight middle row stretched.
        if (_shadowStrip.isNull() || _shadowStripKey != QSizeF(size.width(), scale)) {
            _shadowStrip = _shadowImage(size, 2 * edge + 1, scale);
            _shadowStripKey = QSizeF(size.width(), scale);
        }
        const qreal width = _shadowStrip.width() / scale;
        const qreal head = margin + edge; // strip rows above its straight middle
        const auto source = [&](qreal top, qreal height) {
            return QRectF(0, top * scale, _shadowStrip.width(), height * scale);
        };
        painter.drawImage(QRectF(0, 0, width, head), _shadowStrip, source(0, head));
        painter.drawImage(QRectF(0, head, width, box.height() - 2 * edge), _shadowStrip, source(head, 1));
        // Draws the strip's top head units, then its one straight row stretched over the box
        // height less two edges, then its last head units, which end at the item's bottom.
        // Example: margin 21, edge 32 and a box 200 tall give rows 0–53, 53–189 and 189–242.
        painter.drawImage(QRectF(0, box.bottom() - edge, width, head), _shadowStrip, source(head + 1, head));
    }

    if (_fillStart.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, _fillStart);
        fill.setColorAt(1, _fillEnd.isValid() ? _fillEnd : _fillStart);
        painter.setBrush(fill);
        if (_border.isValid() && _border.alpha() > 0)
            painter.setPen(QPen(_border, 1));
        else
            painter.setPen(Qt::NoPen);
        const qreal corner = std::max<qreal>(0, _radius - 0.5);
        // The rectangle is inset half a unit and the corner reduced to match, so the one-unit
        // border falls inside the box.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), corner, corner);
    }
    return image;
}

QList<HudBox::Piece> HudBox::pieces(QSizeF size, qreal scale) const
{
    const qreal margin = extent();
    // A size that cannot hold the margins yields no pieces.
    if (size.width() <= 2 * margin || size.height() <= 2 * margin)
        return {};
    const auto whole = [&](int first, int count) {
        QImage image = _rows(size, first, count, scale);
        const QRectF target(0, first / scale, image.width() / scale, count / scale);
        return Piece{image, target, QRectF(image.rect())};
    };
    const int bottom = int(std::ceil(size.height() * scale));
    // Device rows [head, tail) see only straight sides: the shadows' middle, the fill's
    // gradient and the two side borders, each constant or linear down the rows.
    const int head = int(std::ceil((margin + _edge()) * scale));
    const int tail = int(std::floor((size.height() - margin - _edge()) * scale));
    if (tail - head < 2)
        return {whole(0, bottom)};

    // The middle's first and last rows; stretched from centre to centre they give every row between.
    QImage ends(int(std::ceil(size.width() * scale)), 2, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&ends);
        // Source copies each row exactly, transparency included, into the otherwise unfilled
        // image.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, _rows(size, head, 1, scale));
        painter.drawImage(0, 1, _rows(size, tail - 1, 1, scale));
    }
    // The source rectangle reaches half a row plus beyond past each row centre. Linear filtering
    // then puts the first target row exactly on row 0 and the last on row 1, with a linear blend
    // between. Example: 11 straight rows give beyond = 0.05 and a source of 0.45 to 1.55.
    const qreal beyond = 0.5 / (tail - head - 1); // half a row of the middle, in rows of `ends`
    const Piece middle{ends, QRectF(0, head / scale, ends.width() / scale, (tail - head) / scale),
                       QRectF(0, 0.5 - beyond, ends.width(), 1 + 2 * beyond)};
    return {whole(0, head), middle, whole(tail, bottom - tail)};
}

void HudBox::updatePolish()
{
    // Without a window, _dirty stays set, and entering a window calls _changed again.
    if (!_dirty || !window())
        return;
    _dirty = false;
    _pieces = pieces(size(), window()->effectiveDevicePixelRatio());
    // Tells updatePaintNode that the new pieces still need uploading.
    _uploaded = false;
    ++_renderCount;
    emit rendered();
    update();
}

QSGNode *HudBox::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // A transform node, not a plain one: the software renderer places nodes added later
    // under their parent only when that parent is one that carries a transform.
    QSGNode *root = old ? old : new QSGTransformNode;
    if (old && _uploaded)
        return root;
    // Old image nodes are deleted together with their owned textures before the new pieces are
    // added.
    while (QSGNode *child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }
    for (const Piece &piece : std::as_const(_pieces)) {
        QSGImageNode *node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(piece.image));
        node->setOwnsTexture(true);
        // Linear filtering is what interpolates the middle piece between its two rows.
        node->setFiltering(QSGTexture::Linear);
        node->setRect(piece.target);
        node->setSourceRect(piece.source);
        root->appendChildNode(node);
    }
    _uploaded = true;
    return root;
}
