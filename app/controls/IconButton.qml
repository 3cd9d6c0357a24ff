// IconButton: a round icon button with a tooltip (also its accessible name).
// Tab reaches it; a click leaves the keyboard where it was (in the list, in a field).
//   IconButton { iconName: "settings"; tip: qsTr("Settings"); onClicked: ... }
// Put extra decoration (a badge) inside as children.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Button {
    id: control
    property string iconName
    property string tip
    property color iconColor: Theme.ink

    focusPolicy: Qt.TabFocus
    implicitWidth: 48
    implicitHeight: 48
    padding: 0
    Accessible.name: tip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Icon {
        name: control.iconName
        size: 24
        color: control.enabled ? control.iconColor : Theme.alpha(control.iconColor, 0.38)
    }
    HudToolTip {
        objectName: "tip"
        text: control.tip
        visible: control.tip !== "" && (control.hovered || control.visualFocus)
    }
    background: Rectangle {
        radius: width / 2
        color: Theme.alpha(Theme.ink, control.down ? 0.14 : control.hovered ? 0.08 : 0)
        border.width: control.visualFocus ? 1 : 0
        border.color: Theme.primary
    }
}
