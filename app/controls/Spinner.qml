// Spinner: a circular progress indicator in the accent colour.
//   Spinner { size: 20; stroke: 2; color: Theme.onPrimary }
import QtQuick
import Zolmar.Mail

Canvas {
    id: spinner
    property real size: 36
    property real stroke: 4
    property color color: Theme.primary

    width: size
    height: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Loading")
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        ctx.lineWidth = stroke;
        ctx.lineCap = "round";
        ctx.strokeStyle = color;
        ctx.beginPath();
        ctx.arc(size / 2, size / 2, (size - stroke) / 2, 0, Math.PI * 1.5);
        ctx.stroke();
    }
    // `visible` alone would keep it turning below the fold of a list or under
    // another page, and the window drawing for nobody.
    OnScreen {
        id: presence
        item: spinner
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: presence.shown
    }
}
