// HudPanel: the glowing panel decoration (`hudPanel`): a diagonal gradient from
// the tint over the surface, a 1 px tinted border, round corners and the neon
// glow round it. Put content inside; size it as any Item.
//   HudPanel { strength: 0.35; radius: 16; tint: "#A78BFA"; ColumnLayout { anchors.fill: parent ... } }
// Leave `tint` unset for the theme's primary.
import QtQuick
import Zolmar.Mail

Item {
    id: panel
    property real strength: 0.35
    property real radius: 16
    property var tint: undefined
    // Space between the border and the content.
    property real padding: 0
    default property alias content: body.data
    property alias contentItem: body

    // The part of the panel on screen (panel coordinates), for panels that can be
    // far taller than the window: the decoration is then painted only around that
    // part, in steps, so that scrolling repaints it now and then rather than each
    // frame. A negative viewHeight paints all of it.
    property real viewTop: 0
    property real viewHeight: -1

    readonly property var decoration: Theme.panel(strength, radius, tint)

    HudBox {
        readonly property real step: 512
        readonly property real reach: extent + panel.radius + 2
        readonly property bool whole: panel.viewHeight < 0
        x: -extent
        width: panel.width + 2 * extent
        y: whole ? -extent : Math.max(-extent, Math.floor((panel.viewTop - reach) / step) * step)
        height: whole ? panel.height + 2 * extent
                      : Math.max(0, Math.min(panel.height + extent,
                                             Math.ceil((panel.viewTop + panel.viewHeight + reach) / step) * step) - y)
        boxY: -y
        // While the panel's bottom edge is far below what is painted, its exact height
        // changes nothing that shows: the box is given a height in steps, so a panel
        // that grows as its content is laid out is not repainted each time.
        readonly property bool bottomShown: whole || panel.height - (y + height) < extent + panel.radius + 2
        boxHeight: bottomShown ? panel.height : Math.ceil(panel.height / 4096) * 4096
        radius: panel.radius
        shadows: panel.decoration.shadows
        fillStart: panel.decoration.fillStart
        fillEnd: panel.decoration.fillEnd
        border: panel.decoration.border
    }
    implicitWidth: body.childrenRect.width + 2 * padding
    implicitHeight: body.childrenRect.height + 2 * padding

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: panel.padding
    }
}
