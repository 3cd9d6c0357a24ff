// FolderPanel: the navigation list: a header card with the user's avatar, name
// and address; the eight folders with counts; the user's labels. Watches
// App.store; a tap opens the folder or label there and then emits `picked`
// (the drawer closes on it).
//   FolderPanel { width: 270; onPicked: drawer.close() }
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

Flickable {
    id: panel
    signal picked()

    objectName: "folderPanel"
    clip: true
    contentHeight: column.implicitHeight + 24
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    FolderPanelState {
        id: panelState
        store: App.store
        onPicked: panel.picked()
    }

    component Row_: Button {
        id: row
        property string iconName
        property color iconTint: Theme.muted
        property string label
        property int count: 0
        property bool selected: false

        Layout.fillWidth: true
        implicitHeight: Math.max(44, rowLabel.implicitHeight + 16)
        // A click opens the folder and leaves the keyboard with the mailbox; Tab still reaches the row.
        focusPolicy: Qt.TabFocus
        leftPadding: 16
        rightPadding: 16
        Accessible.name: count > 0 ? label + ", " + count : label
        Accessible.role: Accessible.ListItem
        Accessible.selected: selected
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: RowLayout {
            spacing: 14
            Icon {
                name: row.iconName
                size: 20
                color: row.iconTint
            }
            Text {
                id: rowLabel
                objectName: "rowLabel"
                Layout.fillWidth: true
                text: row.label
                // Long names (several languages) take a second line, and are cut only after it.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: row.selected ? Theme.primary : Theme.ink
                font.pixelSize: 14
                font.weight: row.selected || row.count > 0 ? 800 : 500
            }
            Text {
                visible: row.count >= 1
                text: row.count
                color: row.selected ? Theme.primary : Theme.ink
                font.pixelSize: 13
                font.weight: 800
            }
        }
        HudToolTip {
            text: row.label
            visible: rowLabel.truncated && (row.hovered || row.visualFocus)
        }
        background: Rectangle {
            radius: Math.min(height / 2, 22)
            color: row.selected ? Theme.alpha("#38BDF8", 0.14)
                                : Theme.alpha(Theme.ink, row.down ? 0.1 : row.hovered ? 0.05 : 0)
            border.width: row.visualFocus ? 1 : 0
            border.color: Theme.primary
        }
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: panel.width - 24
        spacing: 2

        HudPanel {
            objectName: "folderHeader"
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            strength: 0.3
            radius: 12
            implicitHeight: 62
            RowLayout {
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                Avatar {
                    name: panelState.name === "" ? "?" : panelState.name
                    size: 38
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: panelState.name
                        color: Theme.ink
                        font.weight: 800
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        Layout.fillWidth: true
                        text: panelState.address
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }

        Repeater {
            model: panelState.folders
            delegate: ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 2
                Rectangle {
                    visible: modelData.divider
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    implicitHeight: 1
                    color: Theme.colors.divider
                }
                Row_ {
                    objectName: "folder_" + modelData.folder
                    iconName: modelData.icon
                    iconTint: modelData.selected ? "#38BDF8" : Theme.muted
                    label: qsTr(modelData.label)
                    count: modelData.count
                    selected: modelData.selected
                    onClicked: panelState.pickFolder(modelData.folder)
                }
            }
        }

        ColumnLayout {
            visible: panelState.labels.length > 0
            Layout.fillWidth: true
            spacing: 2
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                implicitHeight: 1
                color: Theme.colors.divider
            }
            Text {
                objectName: "labelsHeading"
                Layout.leftMargin: 16
                Layout.bottomMargin: 4
                text: qsTr("Labels").toUpperCase()
                color: Theme.ink
                font.pixelSize: 11
                font.weight: 500
                font.letterSpacing: 1.1
            }
            Repeater {
                model: panelState.labels
                delegate: Row_ {
                    required property var modelData
                    objectName: "label_" + modelData.id
                    iconName: "label"
                    iconTint: modelData.color
                    label: modelData.name
                    selected: modelData.selected
                    onClicked: panelState.pickLabel(modelData.id)
                }
            }
        }
    }
}
