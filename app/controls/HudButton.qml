// HudButton: the filled accent button (radius 12, padding 18 x 14, heavy label).
// While `busy` it is disabled and shows a small spinner instead of its label.
//   HudButton { text: qsTr("Sign in"); busy: state.busy; onClicked: state.submit() }
// Space and Enter/Return press it when it has the keyboard focus.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Button {
    id: control
    property bool busy: false
    property string iconName: ""
    property real busySize: 20

    enabled: !busy
    focusPolicy: Qt.TabFocus
    leftPadding: 18
    rightPadding: 18
    topPadding: 14
    bottomPadding: 14
    font: Theme.fonts.filledButton
    Accessible.name: text
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Item {
        implicitWidth: busy ? control.busySize : row.implicitWidth
        implicitHeight: Math.max(20, row.implicitHeight)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !control.busy
            Icon {
                visible: control.iconName !== ""
                name: control.iconName
                size: 18
                color: Theme.onPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                font: control.font
                color: Theme.onPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Spinner {
            anchors.centerIn: parent
            visible: control.busy
            size: control.busySize
            stroke: 2
            color: Theme.onPrimary
        }
    }
    background: Rectangle {
        implicitHeight: 48
        radius: 12
        color: control.enabled || control.busy ? Theme.primary : Theme.alpha(Theme.ink, 0.12)
        opacity: control.busy ? 0.6 : 1
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.ink
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.ink
            opacity: control.down ? 0.16 : control.hovered ? 0.08 : 0
        }
    }
}
