// KeloUpdateDialog: the download of an update started by hand. It cannot be
// dismissed; it closes when the download ends (the program then restarts).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Zolmar.Mail

Popup {
    id: dialog
    objectName: "keloUpdateDialog"
    readonly property KeloUpdateRun run: KeloLink.updateRun

    parent: T.Overlay.overlay
    visible: run.shown
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    padding: 20

    background: Rectangle {
        color: Theme.surface
        radius: 18
        border.color: Theme.colors.dialogBorder
    }

    contentItem: Column {
        spacing: 12
        Text {
            objectName: "keloUpdateTitle"
            width: parent.width
            bottomPadding: 4
            text: dialog.run.title
            color: Theme.ink
            font: Theme.fonts.titleLarge
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "keloUpdateText"
            width: parent.width
            text: dialog.run.text
            color: Theme.ink
            font: Theme.fonts.bodyMedium
            wrapMode: Text.Wrap
        }
        ProgressBar {
            id: bar
            objectName: "keloUpdateProgress"
            width: parent.width
            indeterminate: dialog.run.fraction < 0
            value: Math.max(0, dialog.run.fraction)
            Accessible.name: dialog.run.text

            background: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Theme.fieldFill
                border.color: Theme.outline
            }
            contentItem: Item {
                implicitHeight: 6
                clip: true
                Rectangle {
                    visible: !bar.indeterminate
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: Theme.primary
                }
                // While the size is unknown a short piece runs along the track, only while shown.
                Rectangle {
                    id: runner
                    visible: bar.indeterminate
                    width: parent.width * 0.3
                    height: parent.height
                    radius: 3
                    color: Theme.primary
                    NumberAnimation on x {
                        running: bar.indeterminate && dialog.opened
                        from: -runner.width
                        to: bar.width
                        duration: 1200
                        loops: Animation.Infinite
                    }
                }
            }
        }
    }
}
