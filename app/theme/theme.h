#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QVariantAnimation;

// One soft shadow without offset, as a box shadow is described: the colour, how
// far it blurs and how much the shadow's box grows (negative shrinks it).
struct BoxShadow
{
    QColor color;
    qreal blurRadius = 0;
    qreal spread = 0;

    friend bool operator==(const BoxShadow &, const BoxShadow &) = default;
    [[nodiscard]] QVariantMap toVariant() const;
};

// The decoration of a glowing panel: a diagonal gradient fill, a 1 px border,
// round corners and its shadows.
struct BoxDecoration
{
    QColor fillStart; // top-left
    QColor fillEnd;   // bottom-right
    QColor border;
    qreal radius = 16;
    QList<BoxShadow> shadows;

    [[nodiscard]] QVariantMap toVariant() const;
};

// A text style of the theme: the font (size, weight, letter spacing) and its colour.
struct TextStyle
{
    QFont font;
    QColor color;
};

enum class Brightness { dark, light };

// The complete look of one variant: colour roles, text styles and the settings of
// every standard control the screens use.
struct HudTheme
{
    Brightness brightness = Brightness::dark;

    // Colour roles.
    QColor primary, onPrimary, secondary, surface, onSurface, onSurfaceVariant, surfaceContainerHighest,
        outline, outlineVariant, background, error, onError, errorContainer;
    QColor bar, drawer, fieldFill, chip, noticeBackground, noticeText;

    // Text styles.
    TextStyle titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium,
        labelSmall;

    // Controls.
    QColor topBarBorder;
    TextStyle topBarTitle;
    QColor cardColor, cardBorder;
    qreal cardRadius = 16;
    QColor railSelected, railUnselected, railIndicator;
    QColor listSelectedContent, listIcon, listSelectedRow;
    qreal fieldRadius = 12, fieldPadding = 12, fieldFocusedWidth = 1.6;
    QColor fieldBorder, fieldFocusedBorder, fieldLabel;
    qreal buttonRadius = 12, buttonPaddingH = 18, buttonPaddingV = 14;
    QFont filledButtonText, outlinedButtonText;
    QColor outlinedButtonBorder;
    qreal fabRadius = 16, chipRadius = 20, dialogRadius = 18, sheetRadius = 22, noticeRadius = 12,
          menuRadius = 12;
    QColor segmentSelectedFill, segmentSelected, segmentUnselected, segmentBorder;
    QColor dialogBorder, noticeBorder, menuBorder, divider;
    QColor switchThumbOn, switchThumbOff, switchTrackOn, switchTrackOff;

    [[nodiscard]] bool isDark() const { return brightness == Brightness::dark; }
};

HudTheme buildHudTheme(Brightness brightness);

// X at `opacity`: the colour with its alpha replaced.
QColor withOpacity(const QColor &color, qreal opacity);
// Source-over blend of a translucent colour onto an opaque one.
QColor blendOver(const QColor &top, const QColor &bottom);

QList<BoxShadow> neonGlow(const QColor &color, qreal strength);
// `tint` invalid means the theme's primary.
BoxDecoration hudPanel(const HudTheme &theme, qreal strength, qreal radius = 16, const QColor &tint = {});

// The theme in force for the whole UI. The app always runs dark; switching
// variants animates every colour over 200 ms.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor surfaceHighest READ surfaceHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor bar READ bar NOTIFY changed)
    Q_PROPERTY(QColor drawer READ drawer NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor chip READ chip NOTIFY changed)
    Q_PROPERTY(QColor noticeBackground READ noticeBackground NOTIFY changed)
    Q_PROPERTY(QColor noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)
    Q_PROPERTY(QVariantMap fonts READ fonts NOTIFY changed)
public:
    explicit Theme(QObject *parent = nullptr);
    ~Theme() override;

    // The one instance shared by QML and the painted items.
    static Theme *instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] const HudTheme &current() const { return _shown; }
    [[nodiscard]] bool dark() const { return _target.isDark(); }
    void setDark(bool dark);

    [[nodiscard]] QColor primary() const { return _shown.primary; }
    [[nodiscard]] QColor onPrimary() const { return _shown.onPrimary; }
    [[nodiscard]] QColor secondary() const { return _shown.secondary; }
    [[nodiscard]] QColor surface() const { return _shown.surface; }
    [[nodiscard]] QColor ink() const { return _shown.onSurface; }
    [[nodiscard]] QColor muted() const { return _shown.onSurfaceVariant; }
    [[nodiscard]] QColor surfaceHighest() const { return _shown.surfaceContainerHighest; }
    [[nodiscard]] QColor outline() const { return _shown.outline; }
    [[nodiscard]] QColor background() const { return _shown.background; }
    [[nodiscard]] QColor error() const { return _shown.error; }
    [[nodiscard]] QColor bar() const { return _shown.bar; }
    [[nodiscard]] QColor drawer() const { return _shown.drawer; }
    [[nodiscard]] QColor fieldFill() const { return _shown.fieldFill; }
    [[nodiscard]] QColor chip() const { return _shown.chip; }
    [[nodiscard]] QColor noticeBackground() const { return _shown.noticeBackground; }
    [[nodiscard]] QColor noticeText() const { return _shown.noticeText; }
    // The control settings by name, for the styled controls.
    [[nodiscard]] QVariantMap colors() const;
    [[nodiscard]] QVariantMap fonts() const;

    // Panel decoration and glow for QML; `tint` may be undefined.
    Q_INVOKABLE QVariantMap panel(qreal strength, qreal radius = 16, const QVariant &tint = {}) const;
    Q_INVOKABLE QVariantList glow(const QColor &color, qreal strength) const;
    Q_INVOKABLE QColor alpha(const QColor &color, qreal opacity) const { return withOpacity(color, opacity); }
    // Gives the window the theme's colours as its palette: what the toolkit's own
    // controls are drawn in, among them the file dialog shown where the desktop has none
    // (whose path bar, when open, it colours too).
    Q_INVOKABLE void paintWindow(QQuickWindow *window) const;

signals:
    void changed();

private:
    void _animateTo(Brightness brightness);

    HudTheme _target;
    HudTheme _shown;
    QVariantAnimation *_animation = nullptr;
};
