// ComposeScreen: stands in for the compose page until the editor arrives. It
// takes the values of openCompose and closes with its back button.
import QtQuick
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "composeScreen"
    property string mode: "new"
    property var replyTo: null
    property var draftThread: null
    property string to
    property string subject
    property string body
    property var files: []

    Keys.onEscapePressed: App.navigator.pop()

    TopBar {
        id: bar
        width: parent.width
        title: page.mode === "forward" ? qsTr("Forward") : page.replyTo ? qsTr("Reply") : qsTr("New mail")
        back: true
        onBackClicked: App.navigator.pop()
    }
    HudBackground {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        EmptyState {
            anchors.centerIn: parent
            iconName: "edit"
            text: [page.to, page.subject].filter(s => s !== "").join(" · ")
        }
    }
}
