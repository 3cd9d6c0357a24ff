// HudToolTip: the theme's tooltip: ink on the raised surface with an outline
// and rounded corners, instead of the toolkit's white box. Give it to a control
// as a child and bind `visible`:
//   HudToolTip { text: qsTr("Settings"); visible: control.hovered || control.visualFocus }
import QtQuick
import QtQuick.Templates as T
import Zolmar.Mail

T.ToolTip {
    id: tip
    objectName: "toolTip"

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.min(contentItem.implicitWidth, 320) + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    margins: 6
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    delay: 600
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: tip.text
        color: Theme.ink
        font: Theme.fonts.bodySmall
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Theme.surfaceHighest
        radius: 8
        border.width: 1
        border.color: Theme.outline
    }
}
