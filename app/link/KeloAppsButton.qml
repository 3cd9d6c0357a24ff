// KeloAppsButton: the suite apps button of the home shell's top bar: the apps
// icon with a badge counting the updates available; it opens the suite apps
// page. The once-per-run update check starts after its first frame.
import QtQuick
import Zolmar.Mail

Row {
    id: buttons

    // A suite text in the UI language; reading `lang` makes the binding follow a change of language.
    function rt(text) {
        return KeloLink.lang !== "" ? KeloLink.rt(text) : text;
    }

    Component.onCompleted: KeloLink.checkForUpdates(buttons)

    IconButton {
        objectName: "suiteAppsButton"
        iconName: "apps"
        tip: KeloLink.keloUpdateCount > 0 ? rt("ZOLMAR apps") + " · " + rt("Update available") : rt("ZOLMAR apps")
        onClicked: App.navigator.open("KeloAppsPage")
        Rectangle {
            objectName: "suiteAppsBadge"
            visible: KeloLink.keloUpdateCount > 0
            x: parent.width - width - 6
            y: 6
            height: 16
            width: Math.max(16, badgeText.implicitWidth + 8)
            radius: 8
            color: Theme.error
            Text {
                id: badgeText
                objectName: "suiteAppsBadgeText"
                anchors.centerIn: parent
                text: KeloLink.keloUpdateCount
                color: "#690005"
                font.pixelSize: 11
                font.weight: 700
            }
        }
    }
}
