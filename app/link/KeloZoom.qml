// KeloZoom: shows its page in a view that zooms up to `maxScale` times — with a
// pinch, Ctrl + wheel, or Ctrl + "+" / "-" and Ctrl + 0 — and, while zoomed, a
// chip that goes back to 100 %. Drags move the zoomed page only above 100 %,
// so that at 100 % they reach the page.
import QtQuick
import Zolmar.Mail

Item {
    id: zoom
    property alias maxScale: zoomState.maxScale
    default property alias page: content.data

    function reset() { zoomState.reset() }

    KeloZoomState {
        id: zoomState
        viewSize: Qt.size(zoom.width, zoom.height)
    }

    Item {
        id: view
        objectName: "kelo-zoom"
        anchors.fill: parent
        clip: zoomState.zoom > 1

        Item {
            id: content
            width: view.width
            height: view.height
            transformOrigin: Item.TopLeft
            scale: zoomState.zoom
            x: zoomState.shiftX
            y: zoomState.shiftY
        }

        WheelHandler {
            acceptedModifiers: Qt.ControlModifier
            target: null
            onWheel: (event) => zoomState.zoomBy(Math.pow(1.0015, event.angleDelta.y), point.position)
        }

        PinchHandler {
            property real last: 1
            target: null
            onActiveChanged: last = 1
            onActiveScaleChanged: {
                zoomState.zoomBy(activeScale / last, centroid.position)
                last = activeScale
            }
        }

        DragHandler {
            property point last
            target: null
            enabled: zoomState.zoomed
            onActiveChanged: last = Qt.point(0, 0)
            onTranslationChanged: {
                zoomState.moveBy(translation.x - last.x, translation.y - last.y)
                last = Qt.point(translation.x, translation.y)
            }
        }
    }

    // Only the page in front answers the keyboard.
    Shortcut {
        sequences: [StandardKey.ZoomIn, "Ctrl+="]
        enabled: zoom.visible
        onActivated: zoomState.zoomTo(zoomState.zoom * 1.25)
    }
    Shortcut {
        sequences: [StandardKey.ZoomOut]
        enabled: zoom.visible
        onActivated: zoomState.zoomTo(zoomState.zoom / 1.25)
    }
    Shortcut {
        sequence: "Ctrl+0"
        enabled: zoom.visible
        onActivated: zoomState.reset()
    }

    Rectangle {
        // The chip's raised look: a soft shade just below it.
        anchors.fill: chip
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: chip.radius
        color: "#33000000"
        visible: chip.visible
    }

    Rectangle {
        id: chip
        objectName: "kelo-zoom-reset"
        visible: zoomState.zoomed
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 6
        height: 32
        width: chipRow.implicitWidth + 24
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.72)
        Accessible.role: Accessible.Button
        Accessible.name: zoomState.chipText
        Accessible.onPressAction: zoomState.reset()

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            LayoutMirroring.enabled: false

            Icon {
                name: "zoom_out_map"
                size: 18
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "kelo-zoom-reset-text"
                text: zoomState.chipText
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        TapHandler { onTapped: zoomState.reset() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
