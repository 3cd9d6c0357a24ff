// TextLink: a text button in the accent colour.
//   TextLink { text: qsTr("New here? Create an account"); onClicked: ... }
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Button {
    id: control
    flat: true
    focusPolicy: Qt.TabFocus
    font: Theme.fonts.labelLarge
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.primary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        implicitHeight: 40
        radius: 20
        color: Theme.alpha(Theme.primary, control.down ? 0.16 : control.hovered ? 0.08 : 0)
        border.width: control.visualFocus ? 1 : 0
        border.color: Theme.primary
    }
}
