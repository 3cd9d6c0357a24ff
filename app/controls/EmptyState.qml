// EmptyState: the placeholder of an empty list: a 40 px icon in #38BDF8 at 70 %
// with a soft glow, and the (already translated) text centred under it.
//   EmptyState { iconName: "inbox"; text: qsTr("Nothing here yet"); anchors.centerIn: parent }
import QtQuick
import Zolmar.Mail

Column {
    id: empty
    property string iconName
    property string text

    topPadding: 32
    bottomPadding: 32
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Item {
        width: 40
        height: 40
        anchors.horizontalCenter: parent.horizontalCenter
        // The glyph's glow: #38BDF8 at 60 %, blur 16.
        HudBox {
            anchors.fill: parent
            anchors.margins: -extent
            radius: 20
            shadows: [{ color: Theme.alpha("#38BDF8", 0.6), blurRadius: 16, spread: -8 }]
        }
        Icon {
            anchors.fill: parent
            name: empty.iconName
            size: 40
            color: "#38BDF8"
            opacity: 0.7
        }
    }
    Text {
        width: Math.min(implicitWidth, empty.parent ? empty.parent.width - 32 : implicitWidth)
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: empty.text
        color: Theme.muted
        font: Theme.fonts.bodyMedium
    }
}
