// RecipientField: one recipient list as chips (a globe and "Outside ZOLMAR" for
// addresses off the user's domain), the input, the error line and up to six
// directory suggestions. All state lives in RecipientFieldState.
// Keys in the input: Enter adds what is typed (or the highlighted suggestion),
// Up and Down move through the suggestions.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

ColumnLayout {
    id: field
    required property RecipientFieldState fieldState
    property string caption
    property alias trailing: trailingSlot.data
    property alias input: input
    spacing: 0

    Item {
        Layout.fillWidth: true
        implicitHeight: Math.max(chipFlow.implicitHeight, 40) + 8

        // Level with the first line of chips, however many lines there are.
        Text {
            width: 44
            height: 40
            y: 4
            verticalAlignment: Text.AlignVCenter
            text: field.caption
            color: Theme.muted
            font: Theme.fonts.bodySmall
        }
        Flow {
            id: chipFlow
            x: 44
            y: 4
            width: parent.width - 44 - trailingSlot.width
            spacing: 6

            Repeater {
                model: field.fieldState.chips
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    objectName: "recipientChip"
                    property string address: modelData.address
                    property bool outside: modelData.outside
                    height: 32
                    width: chipRow.implicitWidth + 16
                    y: (40 - height) / 2
                    radius: 8
                    color: Theme.chip
                    border.color: Theme.alpha(Theme.ink, 0.12)
                    ToolTip.visible: outside && chipHover.hovered
                    ToolTip.text: qsTr("Outside ZOLMAR")
                    ToolTip.delay: 400
                    Accessible.name: outside ? address + ", " + qsTr("Outside ZOLMAR") : address
                    HoverHandler { id: chipHover }
                    Row {
                        id: chipRow
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Icon {
                            objectName: "outsideMark"
                            visible: chip.outside
                            name: "public"
                            size: 16
                            color: "#FFB23F"
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: chip.address
                            color: Theme.ink
                            font.pixelSize: 13
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        ToolButton {
                            objectName: "removeRecipient"
                            width: 22
                            height: 22
                            padding: 0
                            focusPolicy: Qt.NoFocus
                            Accessible.name: qsTr("Remove")
                            anchors.verticalCenter: parent.verticalCenter
                            contentItem: Icon { name: "close"; size: 16; color: Theme.muted }
                            background: Rectangle {
                                radius: 11
                                color: Theme.alpha(Theme.ink, parent.hovered ? 0.1 : 0)
                            }
                            onClicked: field.fieldState.remove(chip.address)
                        }
                    }
                }
            }

            TextField {
                id: input
                objectName: "recipientInput"
                width: Math.max(140, Math.min(360, chipFlow.width))
                height: 40
                topPadding: 10
                bottomPadding: 10
                leftPadding: 4
                rightPadding: 4
                text: field.fieldState.input
                color: Theme.ink
                selectionColor: Theme.alpha(Theme.primary, 0.4)
                font: Theme.fonts.bodyLarge
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Accessible.name: field.caption
                background: null
                onTextEdited: field.fieldState.input = text
                Keys.onReturnPressed: field.fieldState.enter()
                Keys.onEnterPressed: field.fieldState.enter()
                Keys.onDownPressed: (event) => { event.accepted = field.fieldState.moveHighlight(1); }
                Keys.onUpPressed: (event) => { event.accepted = field.fieldState.moveHighlight(-1); }
                Component.onCompleted: field.fieldState.watchPresses(input)
            }
        }
        Row {
            id: trailingSlot
            anchors.right: parent.right
            y: 4 + (40 - height) / 2
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.alpha(Theme.colors.divider, 0.4)
        }
    }

    Text {
        objectName: "recipientError"
        visible: field.fieldState.error !== ""
        Layout.fillWidth: true
        Layout.topMargin: 4
        leftPadding: 44
        text: field.fieldState.error
        color: "#FF4D6D"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    Repeater {
        model: field.fieldState.suggestions
        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "suggestionRow"
            Layout.fillWidth: true
            Layout.leftMargin: 40
            height: 48
            focusPolicy: Qt.NoFocus
            highlighted: index === field.fieldState.highlighted
            Accessible.name: modelData.name + ", " + modelData.address
            contentItem: Row {
                spacing: 12
                Avatar {
                    name: row.modelData.name
                    size: 30
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: row.modelData.name
                        color: Theme.ink
                        font: Theme.fonts.bodyMedium
                    }
                    Text {
                        text: row.modelData.address
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                }
            }
            background: Rectangle {
                radius: 8
                color: Theme.alpha(Theme.primary, row.highlighted ? 0.16 : row.hovered ? 0.08 : 0)
            }
            onClicked: field.fieldState.choose(index)
        }
    }
}
