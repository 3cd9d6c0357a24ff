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

    readonly property var decoration: Theme.panel(strength, radius, tint)

    HudBox {
        anchors.fill: parent
        anchors.margins: -extent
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
