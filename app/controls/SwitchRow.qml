// SwitchRow: a list row with a title, an optional subtitle and a switch at its
// end (thumb accent when on, muted when off; track accent at 0.35 or the outline).
// A click anywhere on the row flips it and emits `switched` with the new state;
// the owner keeps `isOn` bound to its state.
//   SwitchRow { title: qsTr("Outside mail is on"); isOn: state.enabled
//               onSwitched: (on) => state.enabled = on }
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

ItemDelegate {
    id: row
    property string title
    property string subtitle
    property bool isOn: false
    signal switched(bool on)

    focusPolicy: Qt.StrongFocus
    leftPadding: 4
    rightPadding: 4
    topPadding: 8
    bottomPadding: 8
    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isOn
    onClicked: switched(!isOn)

    contentItem: RowLayout {
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                color: Theme.ink
                font: Theme.fonts.bodyLarge
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                color: Theme.muted
                font: Theme.fonts.bodyMedium
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            objectName: "switchTrack"
            implicitWidth: 52
            implicitHeight: 32
            radius: 16
            color: row.isOn ? Theme.colors.switchTrackOn : Theme.colors.switchTrackOff
            Rectangle {
                width: row.isOn ? 24 : 16
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: row.isOn ? parent.width - width - 4 : 8
                color: row.isOn ? Theme.colors.switchThumbOn : Theme.colors.switchThumbOff
            }
        }
    }
    background: Rectangle {
        radius: 12
        color: Theme.alpha(Theme.ink, row.down ? 0.08 : row.hovered ? 0.04 : 0)
        border.width: row.visualFocus ? 1 : 0
        border.color: Theme.primary
    }
}
