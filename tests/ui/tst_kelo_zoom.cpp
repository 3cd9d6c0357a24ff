// The page zoom: the chip and dragging follow the zoom factor only past 1 %,
// the chip's text, reset by the chip and by Ctrl + 0, keyboard and Ctrl + wheel
// zoom (the point under the pointer stays put), limits.
#include "link/kelo_zoom.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

// Drives the zoom of a loaded KeloZoom.qml page, both through its KeloZoomState and through real
// clicks, keys and wheel events, then checks the zoom, the shift and the reset chip. init builds a
// fresh 400×300 view before every test, so each test starts from whatever state a new page has.
// Tests either call the state directly with zoomTo and moveBy, or send input to the view and read
// the state back. chip() finds the reset chip by its object name.
class TestKeloZoom : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> _view;
    // Points at the first KeloZoomState under the root item and is refound in each init, so it
    // never outlives the view that owns it.
    KeloZoomState *_zoom = nullptr;

    QQuickItem *chip()
    {
        return _view->rootObject()->findChild<QQuickItem *>(QStringLiteral("kelo-zoom-reset"));
    }

private slots:
    void init()
    {
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        _view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/KeloZoom.qml")));
        // Stops before the resize and show if the QML failed to load, so no later step runs
        // against a missing root object.
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->resize(400, 300);
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        _zoom = _view->rootObject()->findChild<KeloZoomState *>();
        QVERIFY(_zoom);
        // The 9.0 row below relies on this limit of 4.
        QCOMPARE(_zoom->maxScale(), 4.0);
    }

    void chipAndDraggingFollowTheScale_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<QString>("chipText");
        // 1.005 is half a percent over 1, below the threshold, so no chip appears and drags do
        // nothing.
        QTest::newRow("1.005: not yet") << 1.005 << false << QString();
        QTest::newRow("1.5") << 1.5 << true << QStringLiteral("150%  \u2192  100%");
        // 2.504 gives 250.4 %, and the chip is expected to show 250.
        QTest::newRow("2.504") << 2.504 << true << QStringLiteral("250%  \u2192  100%");
        // 9.0 is clamped to the maximum of 4, so the chip reads 400.
        QTest::newRow("beyond the limit") << 9.0 << true << QStringLiteral("400%  \u2192  100%");
    }

    void chipAndDraggingFollowTheScale()
    {
        QFETCH(qreal, zoom);
        QFETCH(bool, zoomed);
        QFETCH(QString, chipText);
        _zoom->zoomTo(zoom);
        QCOMPARE(_zoom->zoomed(), zoomed);
        QCOMPARE(chip()->isVisible(), zoomed);
        if (zoomed)
            QCOMPARE(
                chip()->findChild<QQuickItem *>(QStringLiteral("kelo-zoom-reset-text"))->property("text"),
                chipText);
        // Drags move the page only while zoomed.
        const qreal x = _zoom->shiftX();
        _zoom->moveBy(30, 0);
        QCOMPARE(_zoom->shiftX() != x, zoomed);
    }

    void chipResets()
    {
        _zoom->zoomTo(2.0);
        QVERIFY(chip()->isVisible());
        QTest::mouseClick(_view.get(), Qt::LeftButton, {},
                          chip()->mapToScene(QPointF(chip()->width() / 2, chip()->height() / 2)).toPoint());
        QCOMPARE(_zoom->zoom(), 1.0);
        QCOMPARE(_zoom->shiftX(), 0.0);
        QVERIFY(!chip()->isVisible());
    }

    void keyboardZoom()
    {
        QTest::keyClick(_view.get(), Qt::Key_Equal, Qt::ControlModifier);
        // Each step multiplies or divides by 1.25: 1 × 1.25 = 1.25, then × 1.25 = 1.5625, and
        // dividing by 1.25 gives 1.25 again.
        QCOMPARE(_zoom->zoom(), 1.25);
        QTest::keyClick(_view.get(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(_zoom->zoom(), 1.5625);
        QTest::keyClick(_view.get(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(_zoom->zoom(), 1.25);
        QTest::keyClick(_view.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(_zoom->zoom(), 1.0);
        QVERIFY(!chip()->isVisible());
    }

    void wheelZoomKeepsThePointUnderThePointer()
    {
        const QPointF at(100, 80);
        // This is the page coordinate under the pointer; a Ctrl + wheel zoom must leave it
        // unchanged.
        const QPointF before = (at - QPointF(_zoom->shiftX(), _zoom->shiftY())) / _zoom->zoom();
        QWheelEvent plain(at, _view->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_view.get(), &plain);
        // A wheel event without Ctrl must not change the zoom.
        QCOMPARE(_zoom->zoom(), 1.0);
        QWheelEvent withCtrl(at, _view->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton,
                             Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_view.get(), &withCtrl);
        QVERIFY(_zoom->zoom() > 1.4);
        const QPointF after = (at - QPointF(_zoom->shiftX(), _zoom->shiftY())) / _zoom->zoom();
        QVERIFY(qAbs(after.x() - before.x()) < 0.01 && qAbs(after.y() - before.y()) < 0.01);
    }

    void zoomedPageAlwaysCoversTheView()
    {
        _zoom->zoomTo(2.0);
        _zoom->moveBy(5000, 5000);
        QCOMPARE(_zoom->shiftX(), 0.0);
        QCOMPARE(_zoom->shiftY(), 0.0);
        _zoom->moveBy(-5000, -5000);
        // At zoom 2 a 400×300 view shows an 800×600 page, so the shift is held between −400 and 0
        // on x and between −300 and 0 on y.
        QCOMPARE(_zoom->shiftX(), -400.0);
        QCOMPARE(_zoom->shiftY(), -300.0);
    }
};

QTEST_MAIN(TestKeloZoom)
#include "tst_kelo_zoom.moc"
