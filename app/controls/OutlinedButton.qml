// OutlinedButton: the outlined accent button (radius 12, border at 0.6, label
// weight 700) with an optional icon before its text.
//   OutlinedButton { iconName: "edit"; text: qsTr("Choose your address (once)"); onClicked: ... }
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Button {
    id: control
    property string iconName

    focusPolicy: Qt.StrongFocus
    leftPadding: iconName !== "" ? 14 : 18
    rightPadding: 18
    topPadding: 10
    bottomPadding: 10
    Accessible.name: text
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    contentItem: Row {
        spacing: 8
        opacity: control.enabled ? 1 : 0.38
        Icon {
            visible: control.iconName !== ""
            name: control.iconName
            size: 18
            color: Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            color: Theme.primary
            font: Theme.fonts.outlinedButton
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 12
        color: Theme.alpha(Theme.primary, control.down ? 0.14 : control.hovered ? 0.06 : 0)
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.primary : Theme.colors.outlinedButtonBorder
        opacity: control.enabled ? 1 : 0.38
    }
}
