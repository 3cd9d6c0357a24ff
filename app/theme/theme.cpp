/*
 * Builds the two theme variants, the panel and glow decorations, and the Theme singleton that QML
 * and C++ read. buildHudTheme derives every colour, font and control setting from the brightness
 * alone. Theme keeps two copies: _target, the variant last asked for, and _shown, what every
 * getter, colors, fonts, panel and paintWindow read. A setDark call that changes the variant
 * starts a fade in which _shown is interpolated from its current state towards _target through
 * mixThemes, and changed is emitted at each step. At the end _shown is set to exactly _target.
 */
#include "theme/theme.h"

#include <QEasingCurve>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantAnimation>

#include <array>
#include <cmath>

namespace {

// The dark variant uses this colour as its primary; the light variant uses a darker version built
// by lightAccent.
const QColor accent(0x38, 0xBD, 0xF8);
const QColor violet(0xA7, 0x8B, 0xFA);

// Each channel of the accent multiplied by 0.55: darker so it reads on white.
QColor lightAccent()
{
    return QColor(qRound(accent.red() * 0.55), qRound(accent.green() * 0.55), qRound(accent.blue() * 0.55));
}

// The weight number is cast straight to QFont::Weight, and the letter spacing is absolute, in
// pixels.
QFont font(int pixelSize, int weight, qreal letterSpacing)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// Every colour of the theme, so that a change of variant can fade all of them.
constexpr std::array colorRoles = {&HudTheme::primary,
                                   &HudTheme::onPrimary,
                                   &HudTheme::secondary,
                                   &HudTheme::surface,
                                   &HudTheme::onSurface,
                                   &HudTheme::onSurfaceVariant,
                                   &HudTheme::surfaceContainerHighest,
                                   &HudTheme::outline,
                                   &HudTheme::outlineVariant,
                                   &HudTheme::background,
                                   &HudTheme::error,
                                   &HudTheme::onError,
                                   &HudTheme::errorContainer,
                                   &HudTheme::bar,
                                   &HudTheme::drawer,
                                   &HudTheme::fieldFill,
                                   &HudTheme::chip,
                                   &HudTheme::noticeBackground,
                                   &HudTheme::noticeText,
                                   &HudTheme::topBarBorder,
                                   &HudTheme::cardColor,
                                   &HudTheme::cardBorder,
                                   &HudTheme::railSelected,
                                   &HudTheme::railUnselected,
                                   &HudTheme::railIndicator,
                                   &HudTheme::listSelectedContent,
                                   &HudTheme::listIcon,
                                   &HudTheme::listSelectedRow,
                                   &HudTheme::fieldBorder,
                                   &HudTheme::fieldFocusedBorder,
                                   &HudTheme::fieldLabel,
                                   &HudTheme::outlinedButtonBorder,
                                   &HudTheme::segmentSelectedFill,
                                   &HudTheme::segmentSelected,
                                   &HudTheme::segmentUnselected,
                                   &HudTheme::segmentBorder,
                                   &HudTheme::dialogBorder,
                                   &HudTheme::noticeBorder,
                                   &HudTheme::menuBorder,
                                   &HudTheme::divider,
                                   &HudTheme::switchThumbOn,
                                   &HudTheme::switchThumbOff,
                                   &HudTheme::switchTrackOn,
                                   &HudTheme::switchTrackOff};

// Only the colour of these text styles fades; their fonts take the target's values at once,
// because mixThemes starts from a copy of `to`.
constexpr std::array textRoles = {&HudTheme::titleLarge, &HudTheme::titleMedium, &HudTheme::titleSmall,
                                  &HudTheme::bodyLarge,  &HudTheme::bodyMedium,  &HudTheme::bodySmall,
                                  &HudTheme::labelLarge, &HudTheme::labelMedium, &HudTheme::labelSmall,
                                  &HudTheme::topBarTitle};

// Linear interpolation of each RGBA channel in floating point: t = 0 gives a and t = 1 gives b.
// With red channels of 0.2 and 0.6, t = 0.5 gives 0.4.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

// Starting from `to` means radii, paddings, fonts and brightness already have their final values
// during the fade. Only the roles listed in colorRoles and textRoles are interpolated, so a colour
// added to HudTheme but not to colorRoles jumps to its new value instead of fading.
HudTheme mixThemes(const HudTheme &from, const HudTheme &to, qreal t)
{
    HudTheme result = to;
    for (auto role : colorRoles)
        result.*role = mix(from.*role, to.*role, t);
    for (auto role : textRoles)
        (result.*role).color = mix((from.*role).color, (to.*role).color, t);
    return result;
}

} // namespace

// The map keys are the field names, in the form that panel and glow pass to QML.
QVariantMap BoxShadow::toVariant() const
{
    return {{QStringLiteral("color"), color},
            {QStringLiteral("blurRadius"), blurRadius},
            {QStringLiteral("spread"), spread}};
}

// Each shadow becomes its own map, built by BoxShadow::toVariant; an empty shadow list gives an
// empty list.
QVariantMap BoxDecoration::toVariant() const
{
    QVariantList shadowList;
    for (const auto &shadow : shadows)
        shadowList.append(shadow.toVariant());
    return {{QStringLiteral("fillStart"), fillStart},
            {QStringLiteral("fillEnd"), fillEnd},
            {QStringLiteral("border"), border},
            {QStringLiteral("radius"), radius},
            {QStringLiteral("shadows"), shadowList}};
}

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor result = color;
    // The alpha is replaced, not multiplied: a colour at alpha 0.5 given 0.3 ends at 0.3.
    result.setAlphaF(float(opacity));
    return result;
}

QColor blendOver(const QColor &top, const QColor &bottom)
{
    // Only the top alpha is used, so bottom is treated as opaque and the result always has alpha
    // 1. For example, white at alpha 0.1 over black gives 0.1 in each channel.
    const float a = top.alphaF();
    auto channel = [a](float t, float b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
                            channel(top.blueF(), bottom.blueF()), 1);
}

QList<BoxShadow> neonGlow(const QColor &color, qreal strength)
{
    // Two shadows, inner then outer, whose opacity and blur both scale with strength while the
    // spread stays fixed. At strength 1 the first has alpha 0.28, blur 18 and spread -2, and the
    // second alpha 0.12, blur 36 and spread -4. At strength 0 both have zero alpha and zero blur.
    return {{withOpacity(color, 0.28 * strength), 18 * strength, -2},
            {withOpacity(color, 0.12 * strength), 36 * strength, -4}};
}

// The fill starts as the tint laid over the surface and ends at the surface. In the dark variant
// the tint is laid at 10%, the end is 92% opaque and neonGlow adds the glow. In the light variant
// the tint is laid at 6%, the end is opaque and there is one fixed faint shadow, so strength has
// no effect there.
BoxDecoration hudPanel(const HudTheme &theme, qreal strength, qreal radius, const QColor &tint)
{
    const QColor t = tint.isValid() ? tint : theme.primary;
    const QColor &s = theme.surface;
    BoxDecoration box;
    box.radius = radius;
    if (theme.isDark()) {
        box.fillStart = blendOver(withOpacity(t, 0.10), s);
        box.fillEnd = withOpacity(s, 0.92);
        box.border = withOpacity(t, 0.38);
        box.shadows = neonGlow(t, strength);
    } else {
        box.fillStart = blendOver(withOpacity(t, 0.06), s);
        box.fillEnd = s;
        box.border = withOpacity(t, 0.30);
        box.shadows = {{withOpacity(t, 0.10), 14, 0}};
    }
    return box;
}

HudTheme buildHudTheme(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    // Chooses between an ARGB value for the dark variant and one for the light variant.
    auto pick = [dark](QRgb darkValue, QRgb lightValue) {
        return QColor::fromRgb(dark ? darkValue : lightValue);
    };

    HudTheme th;
    th.brightness = brightness;
    th.primary = dark ? accent : lightAccent();
    th.onPrimary = pick(0xFF04070D, 0xFFFFFFFF);
    th.secondary = violet;
    th.surface = pick(0xFF0E1424, 0xFFFFFFFF);
    th.onSurface = pick(0xFFE7ECFA, 0xFF0B1020);
    th.onSurfaceVariant = pick(0xFF93A0BE, 0xFF55607A);
    th.surfaceContainerHighest = pick(0xFF172036, 0xFFE9EDF7);
    // outline and outlineVariant share one value.
    th.outline = th.outlineVariant = pick(0xFF26324D, 0xFFD5DBEA);
    th.background = pick(0xFF070A12, 0xFFF3F5FB);
    // The error roles of the tonal-spot scheme do not depend on the seed.
    th.error = pick(0xFFFFB4AB, 0xFFBA1A1A);
    th.onError = pick(0xFF690005, 0xFFFFFFFF);
    th.errorContainer = pick(0xFF93000A, 0xFFFFDAD6);
    th.bar = pick(0xFF090D18, 0xFFFFFFFF);
    th.drawer = pick(0xFF0A0F1C, 0xFFFFFFFF);
    th.fieldFill = pick(0xFF111A2E, 0xFFF6F8FD);
    th.chip = pick(0xFF111A2E, 0xFFF1F4FB);
    th.noticeBackground = pick(0xFF111A2E, 0xFF1A2236);
    // noticeText is the same in both variants.
    th.noticeText = QColor(0xE7, 0xEC, 0xFA);

    // These references read the fields of th when used, so primary, onSurface, onSurfaceVariant
    // and outline must be assigned above before any role below uses them.
    const QColor &a = th.primary, &ink = th.onSurface, &muted = th.onSurfaceVariant, &line = th.outline;

    // The standard type scale, recoloured to ink, with the HUD's heavier titles.
    th.titleLarge = {font(22, 800, 0.6), ink};
    th.titleMedium = {font(16, 700, 0.4), ink};
    th.titleSmall = {font(14, 500, 0.1), ink};
    th.bodyLarge = {font(16, 400, 0.5), ink};
    th.bodyMedium = {font(14, 400, 0.25), ink};
    th.bodySmall = {font(12, 400, 0.4), ink};
    th.labelLarge = {font(14, 500, 0.1), ink};
    th.labelMedium = {font(12, 700, 1.1), muted};
    th.labelSmall = {font(11, 500, 0.5), ink};

    th.topBarBorder = withOpacity(a, 0.35);
    th.topBarTitle = {font(19, 800, 1.2), ink};
    // Dark cards are slightly translucent; light cards are opaque.
    th.cardColor = dark ? withOpacity(th.surface, 0.92) : th.surface;
    th.cardBorder = withOpacity(a, dark ? 0.30 : 0.22);
    th.railSelected = a;
    th.railUnselected = muted;
    th.railIndicator = withOpacity(a, 0.18);
    th.listSelectedContent = a;
    th.listIcon = muted;
    th.listSelectedRow = withOpacity(a, 0.10);
    th.fieldBorder = line;
    th.fieldFocusedBorder = a;
    th.fieldLabel = muted;
    th.filledButtonText = font(14, 800, 1.0);
    th.outlinedButtonText = font(14, 700, 0.6);
    th.outlinedButtonBorder = withOpacity(a, 0.6);
    th.segmentSelectedFill = withOpacity(a, 0.18);
    th.segmentSelected = a;
    th.segmentUnselected = muted;
    th.segmentBorder = withOpacity(a, 0.5);
    th.dialogBorder = withOpacity(a, 0.35);
    th.noticeBorder = withOpacity(a, 0.5);
    th.menuBorder = line;
    th.divider = line;
    th.switchThumbOn = a;
    th.switchThumbOff = muted;
    th.switchTrackOn = withOpacity(a, 0.35);
    th.switchTrackOff = line;
    return th;
}

// _shown is copied from _target, which depends on _target being declared before _shown in the
// class. Starting equal means there is no fade to run, and setDark(true) returns at once.
Theme::Theme(QObject *parent) : QObject(parent), _target(buildHudTheme(Brightness::dark)), _shown(_target) {}

Theme::~Theme() = default;

Theme *Theme::instance()
{
    // Created on the first call; CppOwnership stops the JavaScript engine from deleting the object
    // after create returns it. It has no parent.
    static Theme *theme = [] {
        auto *t = new Theme;
        QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
        return t;
    }();
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    // Returning instance() makes QML and C++ code share one object.
    return instance();
}

void Theme::setDark(bool dark)
{
    const Brightness brightness = dark ? Brightness::dark : Brightness::light;
    // The comparison is with _target, not _shown. A repeated request during a fade is therefore
    // ignored, while a reversal mid-fade starts a new fade.
    if (brightness == _target.brightness)
        return;
    _animateTo(brightness);
}

void Theme::_animateTo(Brightness brightness)
{
    // Copied by value because the lambda keeps it. Starting from _shown rather than the previous
    // target makes a reversal mid-fade carry on from the colours on screen, without a jump.
    const HudTheme from = _shown;
    _target = buildHudTheme(brightness);
    // Deleting the previous animation stops it and drops its connections, so its handlers can no
    // longer write the older target into _shown. Deleting null on the first call does nothing.
    delete _animation;
    _animation = new QVariantAnimation(this);
    _animation->setDuration(200);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this, from](const QVariant &value) {
        // _target is read live at each step; it is only reassigned together with a new animation,
        // so it stays fixed during one fade.
        _shown = mixThemes(from, _target, value.toReal());
        emit changed();
    });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        // After the last step, _shown is replaced by the target itself rather than left as a mix.
        _shown = _target;
        emit changed();
    });
    _animation->start();
}

void Theme::paintWindow(QQuickWindow *window) const
{
    // Returns without effect if there is no window or if its palette property does not hold a
    // QObject.
    if (!window)
        return;
    auto *palette = window->property("palette").value<QObject *>();
    if (!palette)
        return;
    const HudTheme &theme = _shown;
    // Ink at 6% over the surface, giving a slightly lifted surface colour.
    const QColor raised = blendOver(withOpacity(theme.onSurface, 0.06), theme.surface);
    // base takes fieldFill as it is when it is opaque, and otherwise blends it over the surface,
    // because blendOver treats its bottom as opaque. The breadcrumb code below reads roles.at(2),
    // so base must stay the third entry.
    const QList<std::pair<const char *, QColor>> roles{
        {"window", theme.surface},
        {"windowText", theme.onSurface},
        {"base",
         theme.fieldFill.alpha() == 255 ? theme.fieldFill : blendOver(theme.fieldFill, theme.surface)},
        {"alternateBase", raised},
        {"text", theme.onSurface},
        {"button", theme.surfaceContainerHighest},
        {"buttonText", theme.onSurface},
        {"brightText", theme.onSurface},
        {"light", raised},
        {"midlight", blendOver(withOpacity(theme.onSurface, 0.1), theme.surface)},
        {"mid", theme.outlineVariant},
        {"dark", theme.outline},
        {"shadow", Qt::black},
        {"highlight", theme.primary},
        {"highlightedText", theme.onPrimary},
        {"placeholderText", theme.onSurfaceVariant},
        {"toolTipBase", theme.surfaceContainerHighest},
        {"toolTipText", theme.onSurface},
        {"link", theme.primary},
    };
    // Each role is written by name as a property of the palette object.
    for (const auto &[role, color] : roles)
        palette->setProperty(role, color);

    // The QML file dialog's path bar has a background of a fixed white, not from the palette.
    QList<QQuickItem *> items{window->contentItem()};
    // Depth-first walk of the whole item tree with an explicit stack, starting at the content
    // item; each item's children are pushed after it has been checked.
    while (!items.isEmpty()) {
        QQuickItem *item = items.takeLast();
        // The path bar is matched by its class name.
        if (item->inherits("QQuickFolderBreadcrumbBar")) {
            // Its background gets the same colour as the palette's base role.
            if (auto *background = item->property("background").value<QQuickItem *>())
                background->setProperty("color", roles.at(2).second);
        }
        items += item->childItems();
    }
}

QVariantMap Theme::colors() const
{
    // A fresh map is built from _shown on every read, so it follows the fade each time changed is
    // emitted. It holds twenty control colours; the base roles have their own properties.
    const HudTheme &th = _shown;
    return {
        {QStringLiteral("topBarBorder"), th.topBarBorder},
        {QStringLiteral("cardColor"), th.cardColor},
        {QStringLiteral("cardBorder"), th.cardBorder},
        {QStringLiteral("listSelectedRow"), th.listSelectedRow},
        {QStringLiteral("fieldBorder"), th.fieldBorder},
        {QStringLiteral("fieldFocusedBorder"), th.fieldFocusedBorder},
        {QStringLiteral("fieldLabel"), th.fieldLabel},
        {QStringLiteral("outlinedButtonBorder"), th.outlinedButtonBorder},
        {QStringLiteral("segmentSelectedFill"), th.segmentSelectedFill},
        {QStringLiteral("segmentSelected"), th.segmentSelected},
        {QStringLiteral("segmentUnselected"), th.segmentUnselected},
        {QStringLiteral("segmentBorder"), th.segmentBorder},
        {QStringLiteral("dialogBorder"), th.dialogBorder},
        {QStringLiteral("noticeBorder"), th.noticeBorder},
        {QStringLiteral("menuBorder"), th.menuBorder},
        {QStringLiteral("divider"), th.divider},
        {QStringLiteral("switchThumbOn"), th.switchThumbOn},
        {QStringLiteral("switchThumbOff"), th.switchThumbOff},
        {QStringLiteral("switchTrackOn"), th.switchTrackOn},
        {QStringLiteral("switchTrackOff"), th.switchTrackOff},
    };
}

// Fonts only, without their colours. The two button fonts use the keys filledButton and
// outlinedButton instead of their field names.
QVariantMap Theme::fonts() const
{
    const HudTheme &th = _shown;
    return {
        {QStringLiteral("titleLarge"), th.titleLarge.font},
        {QStringLiteral("titleMedium"), th.titleMedium.font},
        {QStringLiteral("titleSmall"), th.titleSmall.font},
        {QStringLiteral("bodyLarge"), th.bodyLarge.font},
        {QStringLiteral("bodyMedium"), th.bodyMedium.font},
        {QStringLiteral("bodySmall"), th.bodySmall.font},
        {QStringLiteral("labelLarge"), th.labelLarge.font},
        {QStringLiteral("labelMedium"), th.labelMedium.font},
        {QStringLiteral("labelSmall"), th.labelSmall.font},
        {QStringLiteral("topBarTitle"), th.topBarTitle.font},
        {QStringLiteral("filledButton"), th.filledButtonText},
        {QStringLiteral("outlinedButton"), th.outlinedButtonText},
    };
}

QVariantMap Theme::panel(qreal strength, qreal radius, const QVariant &tint) const
{
    // A tint that cannot convert to a colour, such as undefined, becomes an invalid QColor, which
    // hudPanel replaces with the theme's primary.
    const QColor tintColor = tint.canConvert<QColor>() ? tint.value<QColor>() : QColor();
    return hudPanel(_shown, strength, radius, tintColor).toVariant();
}

QVariantList Theme::glow(const QColor &color, qreal strength) const
{
    QVariantList list;
    // The same shadows as neonGlow, each turned into a map.
    for (const auto &shadow : neonGlow(color, strength))
        list.append(shadow.toVariant());
    return list;
}
