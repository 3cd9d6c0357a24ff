// The HUD theme, the background painter, panel decoration and glow, and the
// common controls' rules (avatar colour and initial, folder panel rows).
#include "api/api.h"
#include "api/mail_service.h"
#include "controls/common.h"
#include "controls/hud.h"
#include "platform/prefs.h"
#include "store/mail_store.h"
#include "theme/theme.h"

#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each private slot runs as one Qt Test case, and each slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void paletteOfBothVariants()
    {
        const HudTheme dark = buildHudTheme(Brightness::dark);
        const HudTheme light = buildHudTheme(Brightness::light);
        QCOMPARE(dark.primary, QColor(0x38BDF8));
        QCOMPARE(light.primary, QColor(0x1F6888));
        QCOMPARE(dark.onPrimary, QColor(0x04070D));
        QCOMPARE(light.onPrimary, QColor(Qt::white));
        QCOMPARE(dark.background, QColor(0x070A12));
        QCOMPARE(light.background, QColor(0xF3F5FB));
        // The short notice stays dark with light text in the light variant.
        QCOMPARE(light.noticeBackground, QColor(0x1A2236));
        QCOMPARE(light.noticeText, QColor(0xE7ECFA));
        QCOMPARE(dark.titleLarge.font.weight(), QFont::ExtraBold);
        QCOMPARE(dark.labelMedium.color, dark.onSurfaceVariant);
        // Border colours are not separate palette entries: they come from the variant's primary at
        // a fixed opacity, 0.35 for the dark top bar and 0.22 for light cards.
        QCOMPARE(dark.topBarBorder, withOpacity(dark.primary, 0.35));
        QCOMPARE(light.cardBorder, withOpacity(light.primary, 0.22));
    }

    void glowOfStrength()
    {
        // At strength 0.5 the glow has two layers, a tight one with blur 9 and spread -2 and a
        // wide one with blur 18 and spread -4; the first layer's alpha is qRound(0.14 × 255) = 36.
        const auto glow = neonGlow(QColor(0x38BDF8), 0.5);
        QCOMPARE(glow.size(), 2);
        QCOMPARE(glow[0].blurRadius, 9.0);
        QCOMPARE(glow[0].spread, -2.0);
        QCOMPARE(glow[0].color.alpha(), qRound(0.14 * 255));
        QCOMPARE(glow[1].blurRadius, 18.0);
        QCOMPARE(glow[1].spread, -4.0);

        // Strength zero keeps both layers but gives each zero alpha and zero blur, so callers can
        // still index [0] and [1].
        const auto none = neonGlow(QColor(0x38BDF8), 0);
        QCOMPARE(none[0].color.alpha(), 0);
        QCOMPARE(none[0].blurRadius, 0.0);
        QCOMPARE(none[1].color.alpha(), 0);
        QCOMPARE(none[1].blurRadius, 0.0);
        // A glow of nothing paints nothing.
        const QImage image = HudBox::render(none[0], QSizeF(40, 20), 16, 4);
        // The centre of the 40 × 20 render, pixel (20, 10), must stay fully transparent.
        QCOMPARE(image.pixelColor(20, 10).alpha(), 0);
    }

    void panelTakesItsTint()
    {
        const HudTheme dark = buildHudTheme(Brightness::dark);
        // Without a tint or radius, hudPanel takes the theme's primary and a radius of 16; the
        // border is primary at 0.38, and the fill runs from primary at 0.10 blended over the
        // surface to the surface at 0.92.
        const BoxDecoration plain = hudPanel(dark, 0.8);
        QCOMPARE(plain.border, withOpacity(dark.primary, 0.38));
        QCOMPARE(plain.fillStart, blendOver(withOpacity(dark.primary, 0.10), dark.surface));
        QCOMPARE(plain.fillEnd, withOpacity(dark.surface, 0.92));
        QCOMPARE(plain.shadows, neonGlow(dark.primary, 0.8));
        QCOMPARE(plain.radius, 16.0);

        const QColor violet(0xA78BFA);
        // A tint replaces primary in the border, the fill start and the glow, and the radius
        // argument replaces 16.
        const BoxDecoration tinted = hudPanel(dark, 0.35, 14, violet);
        QCOMPARE(tinted.border, withOpacity(violet, 0.38));
        QCOMPARE(tinted.fillStart, blendOver(withOpacity(violet, 0.10), dark.surface));
        QCOMPARE(tinted.shadows, neonGlow(violet, 0.35));
        QCOMPARE(tinted.radius, 14.0);

        const HudTheme light = buildHudTheme(Brightness::light);
        const BoxDecoration lit = hudPanel(light, 0.8);
        // The light variant drops the two-layer neon glow for a single shadow with blur 14, and
        // its border is fainter, 0.30 against 0.38.
        QCOMPARE(lit.shadows.size(), 1);
        QCOMPARE(lit.shadows[0].blurRadius, 14.0);
        QCOMPARE(lit.border, withOpacity(light.primary, 0.30));
    }

    // A tall box is its two ends and a middle two rows high, stretched: the pieces meet
    // without gap or seam and the stretched rows follow the fill's linear gradient.
    void tallBoxIsItsEndsAndAStretchedMiddle()
    {
        const HudTheme dark = buildHudTheme(Brightness::dark);
        const BoxDecoration look = hudPanel(dark, 0.35, 14);
        HudBox box;
        // The box is assembled by hand from the panel decoration, so the test checks HudBox's
        // slicing and not hudPanel.
        box.setShadows(Theme::instance()->glow(dark.primary, 0.35));
        box.setRadius(14);
        box.setFillStart(look.fillStart);
        box.setFillEnd(look.fillEnd);
        box.setBorder(look.border);
        // A 60-high box is drawn as one piece, while the 3000-high box below is split into three.
        QCOMPARE(box.pieces(QSizeF(300, 60), 1).size(), 1);

        const QSize size(300, 3000);
        const QList<HudBox::Piece> pieces = box.pieces(size, 1);
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0].target.top(), 0.0);
        // The pieces touch end to end: the first starts at 0, each bottom is the next top and the
        // last ends at the full height, so there is no gap or overlap.
        QCOMPARE(pieces[0].target.bottom(), pieces[1].target.top());
        QCOMPARE(pieces[1].target.bottom(), pieces[2].target.top());
        QCOMPARE(pieces[2].target.bottom(), qreal(size.height()));
        // The middle piece's image is only two rows high, and drawing it scales those rows over
        // the whole middle target.
        QCOMPARE(pieces[1].image.height(), 2);

        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            // Smooth transform makes the stretched middle interpolate between its two rows;
            // without it the scaled rows would step and the midpoint check below would fail.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const HudBox::Piece &piece : pieces)
                painter.drawImage(piece.target, piece.image, piece.source);
        }
        // Each channel may differ by up to 2, which allows for the rounding that comes from
        // scaling and from the premultiplied format.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
                   std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
        };
        const int x = size.width() / 2;
        // target.bottom() is the exclusive edge of the middle piece, so last is its final pixel
        // row; comparing first with first - 1 and last with last + 1 checks both seams.
        const int first = int(pieces[1].target.top()), last = int(pieces[1].target.bottom()) - 1;
        QVERIFY(near(whole.pixelColor(x, first - 1), whole.pixelColor(x, first)));
        QVERIFY(near(whole.pixelColor(x, last), whole.pixelColor(x, last + 1)));
        const QColor top = whole.pixelColor(x, first), bottom = whole.pixelColor(x, last);
        const QColor half = whole.pixelColor(x, (first + last) / 2);
        // Top and bottom must differ, or matching the midpoint to their average would prove
        // nothing about the gradient.
        QVERIFY(top != bottom);
        QVERIFY(near(half, QColor((top.red() + bottom.red()) / 2, (top.green() + bottom.green()) / 2,
                                  (top.blue() + bottom.blue()) / 2, (top.alpha() + bottom.alpha()) / 2)));
        // The side borders run down the middle too.
        QVERIFY(whole.pixelColor(int(box.extent()), (first + last) / 2).alpha() > half.alpha() / 2);
    }

    void gridLines_data()
    {
        QTest::addColumn<qreal>("length");
        QTest::addColumn<QList<qreal>>("lines");
        // Lines fall at each multiple of 36 strictly below the length: 36 gives only 0, 37 adds 36
        // and 73 adds 72; a length of zero gives no lines.
        QTest::newRow("none") << 0.0 << QList<qreal>{};
        QTest::newRow("36") << 36.0 << QList<qreal>{0};
        QTest::newRow("37") << 37.0 << QList<qreal>{0, 36};
        QTest::newRow("73") << 73.0 << QList<qreal>{0, 36, 72};
    }

    void gridLines()
    {
        QFETCH(qreal, length);
        QFETCH(QList<qreal>, lines);
        QCOMPARE(HudPainter::gridLines(length), lines);
    }

    void paintsGridOnTheLines()
    {
        const HudPainter painter = HudPainter::fromTheme(buildHudTheme(Brightness::dark));
        // A 37-pixel square puts grid lines at columns 0 and 36, as the "37" row of gridLines
        // shows, so both edges can be checked against their inner neighbours.
        QImage image(37, 37, QImage::Format_ARGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            painter.paint(&p, image.size());
        }
        // A grid line is brighter than the pixel beside it.
        QVERIFY(image.pixelColor(0, 20).lightness() > image.pixelColor(1, 20).lightness());
        QVERIFY(image.pixelColor(36, 20).lightness() > image.pixelColor(35, 20).lightness());

        QImage empty(1, 1, QImage::Format_ARGB32);
        empty.fill(Qt::black);
        QPainter p(&empty);
        // Painting a zero size must draw nothing, so the black pixel is unchanged.
        painter.paint(&p, QSizeF(0, 0));
        QCOMPARE(empty.pixelColor(0, 0), QColor(Qt::black));
    }

    void repaintsOnlyOnChange()
    {
        const HudPainter dark = HudPainter::fromTheme(buildHudTheme(Brightness::dark));
        const HudPainter light = HudPainter::fromTheme(buildHudTheme(Brightness::light));
        // shouldRepaint is false against an equal painter and true when the brightness differs,
        // even when only the dark flag of a copy is flipped.
        QVERIFY(!dark.shouldRepaint(dark));
        QVERIFY(light.shouldRepaint(dark));
        HudPainter brighter = dark;
        brighter.dark = false;
        QVERIFY(brighter.shouldRepaint(dark));

        HudBackground background;
        // setPainter reports whether anything changed; the first call returns false, so a new
        // background already holds a painter equal to the dark one.
        QVERIFY(!background.setPainter(dark));
        QVERIFY(background.setPainter(light));
        QVERIFY(!background.setPainter(light));
    }

    void avatar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QColor>("color");
        // A name that is blank after trimming gets "?" and the colour 0x34D399, and surrounding
        // spaces are trimmed before the initial and the colour are chosen, so " anu " matches
        // "anu".
        QTest::newRow("blank") << "  "
                               << "?" << QColor(0x34D399);
        QTest::newRow("anu") << "anu"
                             << "A" << QColor(0xFF7AB6);
        QTest::newRow("spaces trimmed") << " anu "
                                        << "A" << QColor(0xFF7AB6);
        // क + ि: one user-perceived character of two code points.
        const QString ki = QStringLiteral("\u0915\u093F\u0930\u0923");
        // The expected colour here is avatarColor of the same name, so this row and the conjunct
        // row test only the initial: a whole grapheme cluster, not its first code point.
        QTest::newRow("letter with vowel sign") << ki << QStringLiteral("\u0915\u093F") << avatarColor(ki);
        // क्षा: a conjunct with its vowel sign stays one character.
        const QString kssa = QStringLiteral("\u0915\u094D\u0937\u093E\u0930");
        QTest::newRow("conjunct") << kssa << QStringLiteral("\u0915\u094D\u0937\u093E") << avatarColor(kssa);
    }

    void avatar()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QColor, color);
        QCOMPARE(avatarInitial(name), initial);
        QCOMPARE(avatarColor(name), color);
    }

    void labelColors()
    {
        QCOMPARE(labelColor(QStringLiteral("#38BDF8")), QColor(0x38BDF8));
        QCOMPARE(labelColor(QStringLiteral("#38BDF8")).alpha(), 255);
        // A value that is not hex falls back to 0x7C4DFF, and a parsed hex colour is fully opaque.
        QCOMPARE(labelColor(QStringLiteral("teal")), QColor(0x7C4DFF));
    }

    void folderPanelRows()
    {
        QTemporaryDir dir;
        Prefs prefs(dir.filePath(QStringLiteral("prefs.db")));
        // No reply from the service is awaited; the store is fed directly through takeCounts and
        // setLabels.
        Api api(QStringLiteral("http://127.0.0.1:9"));
        MailService svc(&api);
        MailStore store(&svc, &prefs, QStringLiteral("zolmar.test"));
        FolderPanelState panel;
        panel.setStore(&store);
        QSignalSpy changed(&panel, &FolderPanelState::changed);

        // Returns the entry whose "folder" matches, or an empty map, which reads as count 0 and
        // not selected.
        auto row = [&](const QString &folder) {
            for (const QVariant &entry : panel.folders()) {
                if (entry.toMap().value(QStringLiteral("folder")) == folder)
                    return entry.toMap();
            }
            return QVariantMap();
        };

        // Eight folder rows exist before any counts arrive, and inbox starts out selected.
        QCOMPARE(panel.folders().size(), 8);
        QCOMPARE(row(QStringLiteral("inbox")).value(QStringLiteral("count")).toLongLong(), 0);
        QVERIFY(row(QStringLiteral("inbox")).value(QStringLiteral("selected")).toBool());
        QVERIFY(panel.labels().isEmpty());

        store.takeCounts(
            QJsonObject{{QStringLiteral("counts"), QJsonObject{{QStringLiteral("inbox"), 0},
                                                               {QStringLiteral("drafts"), 2},
                                                               {QStringLiteral("archive"), 9}}}});
        // Taking counts in the store must make the panel emit changed.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(row(QStringLiteral("drafts")).value(QStringLiteral("count")).toLongLong(), 2);
        // Only inbox, drafts and spam carry counts.
        QCOMPARE(row(QStringLiteral("archive")).value(QStringLiteral("count")).toLongLong(), 0);
        QVERIFY(row(QStringLiteral("spam")).value(QStringLiteral("divider")).toBool());

        store.setLabels(
            QJsonObject{{QStringLiteral("labels"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), 7},
                                                {QStringLiteral("name"), QStringLiteral("Work")},
                                                {QStringLiteral("color"), QStringLiteral("nothex")}}}}});
        QCOMPARE(panel.labels().size(), 1);
        // An unparsable label colour gets the same 0x7C4DFF fallback as labelColor.
        QCOMPARE(panel.labels()[0].toMap().value(QStringLiteral("color")).value<QColor>(), QColor(0x7C4DFF));

        QSignalSpy picked(&panel, &FolderPanelState::picked);
        // Picking a label switches the store to the "all" view filtered by label 7 and clears
        // every folder's selection; picking inbox afterwards resets labelId to 0. Each pick emits
        // picked once, hence two.
        panel.pickLabel(7);
        QCOMPARE(store.view(), QStringLiteral("all"));
        QCOMPARE(store.labelId(), 7);
        QVERIFY(panel.labels()[0].toMap().value(QStringLiteral("selected")).toBool());
        for (const QVariant &entry : panel.folders())
            QVERIFY(!entry.toMap().value(QStringLiteral("selected")).toBool());
        panel.pickFolder(QStringLiteral("inbox"));
        QCOMPARE(store.labelId(), 0);
        QVERIFY(!panel.labels()[0].toMap().value(QStringLiteral("selected")).toBool());
        QVERIFY(row(QStringLiteral("inbox")).value(QStringLiteral("selected")).toBool());
        QCOMPARE(picked.size(), 2);
    }
};

// Generates main(), which creates the application object and runs every test slot in order.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
