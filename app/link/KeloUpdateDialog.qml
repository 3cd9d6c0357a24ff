// KeloUpdateDialog: the download of an update started by hand. It cannot be
// dismissed; it closes when the download ends (the program then restarts).
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Popup {
    id: dialog
    objectName: "keloUpdateDialog"
    readonly property KeloUpdateRun run: KeloLink.updateRun

    visible: run.shown
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: 360
    padding: 24

    background: Rectangle {
        color: Theme.surfaceHighest
        radius: 16
        border.color: Theme.outline
    }

    contentItem: Column {
        spacing: 12
        Text {
            objectName: "keloUpdateTitle"
            width: parent.width
            text: dialog.run.title
            color: Theme.ink
            font.pixelSize: 20
            font.weight: 600
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "keloUpdateText"
            width: parent.width
            text: dialog.run.text
            color: Theme.ink
            font.pixelSize: 14
        }
        ProgressBar {
            objectName: "keloUpdateProgress"
            width: parent.width
            indeterminate: dialog.run.fraction < 0
            value: Math.max(0, dialog.run.fraction)
        }
    }
}
