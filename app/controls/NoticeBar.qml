// NoticeBar: the short notice at the bottom of the window, fed by App.navigator
// (showNotice in C++, notify() from QML). Floating, dark, 12 px radius, accent
// border; at most two lines; an optional action and, for notices that stay,
// a close button.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

Rectangle {
    id: notice
    property Navigator navigator

    objectName: "notice"
    visible: navigator && navigator.noticeShown
    implicitHeight: Math.max(52, row.implicitHeight + 16)
    radius: 12
    color: Theme.noticeBackground
    border.width: 1
    border.color: Theme.colors.noticeBorder
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8
        Text {
            id: label
            objectName: "noticeText"
            Layout.fillWidth: true
            text: notice.navigator ? notice.navigator.noticeText : ""
            color: Theme.noticeText
            font: Theme.fonts.bodyMedium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        TextLink {
            objectName: "noticeAction"
            visible: text !== ""
            text: notice.navigator ? notice.navigator.noticeAction : ""
            onClicked: notice.navigator.actOnNotice()
        }
        IconButton {
            objectName: "noticeClose"
            visible: notice.navigator && notice.navigator.noticeAction !== ""
            iconName: "close"
            tip: qsTr("Dismiss")
            iconColor: Theme.noticeText
            onClicked: notice.navigator.dismissNotice()
        }
    }
}
