// SettingsScreen: stands in for the settings page until it arrives.
import QtQuick
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "settingsScreen"

    Keys.onEscapePressed: App.navigator.pop()

    TopBar {
        id: bar
        width: parent.width
        title: qsTr("Settings")
        back: true
        onBackClicked: App.navigator.pop()
    }
    HudBackground {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        EmptyState {
            anchors.centerIn: parent
            iconName: "settings"
            text: ""
        }
    }
}
