// LabelsSheet: the modal bottom sheet of labels for one conversation. openWith(rows)
// shows the rows ({id, name, color, checked}); touching a row or its check box
// emits `chosen(id)`, the last row "New label" emits `chosen(-1)`. Dismissing it
// emits nothing.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

Popup {
    id: sheet
    property var rows: []
    signal chosen(var id)

    function openWith(rows) {
        sheet.rows = rows;
        open();
    }
    function _choose(id) {
        close();
        chosen(id);
    }

    objectName: "labelsSheet"
    modal: true
    dim: true
    // With the keyboard, so Escape closes the sheet rather than reaching the page below.
    focus: true
    padding: 0
    width: parent ? Math.min(parent.width, 640) : 640
    height: Math.min(column.implicitHeight + 40, parent ? parent.height * 0.8 : 600)
    x: parent ? (parent.width - width) / 2 : 0
    // How far the sheet stands out of the window's bottom edge (0 to 1 of its height).
    // The slide moves this, not y, so the sheet always ends flush with the edge, whatever
    // its height turns out to be once its rows are laid out.
    property real shown: 1
    y: parent ? parent.height - height * shown : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    enter: Transition {
        NumberAnimation { property: "shown"; from: 0; to: 1; duration: 180; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "shown"; from: 1; to: 0; duration: 150 }
    }
    background: Rectangle {
        color: Theme.surface
        radius: 22
        border.color: Theme.colors.dialogBorder
        // Only the top corners are round: the sheet stands on the window's bottom edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }

    component SheetRow: ItemDelegate {
        id: row
        property string iconName
        property color iconColor: Theme.muted
        property string label
        property bool hasCheck: false
        property bool ticked: false
        Layout.fillWidth: true
        implicitHeight: 52
        leftPadding: 20
        rightPadding: 12
        Accessible.name: label
        Accessible.checkable: hasCheck
        Accessible.checked: ticked
        contentItem: RowLayout {
            spacing: 16
            Icon {
                name: row.iconName
                size: 22
                color: row.iconColor
            }
            Text {
                Layout.fillWidth: true
                text: row.label
                elide: Text.ElideRight
                color: Theme.ink
                font: Theme.fonts.bodyLarge
            }
            CheckBox {
                id: box
                visible: row.hasCheck
                checked: row.ticked
                focusPolicy: Qt.NoFocus
                onClicked: row.clicked()
                indicator: Rectangle {
                    implicitWidth: 20
                    implicitHeight: 20
                    x: box.leftPadding
                    y: (box.height - height) / 2
                    radius: 4
                    color: box.checked ? Theme.primary : "transparent"
                    border.width: 2
                    border.color: box.checked ? Theme.primary : Theme.muted
                    Icon {
                        visible: box.checked
                        anchors.centerIn: parent
                        name: "check"
                        size: 16
                        color: Theme.onPrimary
                    }
                }
            }
        }
        background: Rectangle {
            color: Theme.alpha(Theme.ink, row.down ? 0.1 : row.hovered ? 0.05 : 0)
        }
    }

    contentItem: Flickable {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            Repeater {
                model: sheet.rows
                delegate: SheetRow {
                    required property var modelData
                    objectName: "labelRow_" + modelData.id
                    iconName: "label"
                    iconColor: modelData.color
                    label: modelData.name
                    hasCheck: true
                    ticked: modelData.checked
                    onClicked: sheet._choose(modelData.id)
                }
            }
            SheetRow {
                objectName: "newLabelRow"
                iconName: "new_label"
                label: qsTr("New label")
                onClicked: sheet._choose(-1)
            }
        }
    }
}
