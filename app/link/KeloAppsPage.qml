// KeloAppsPage: the suite apps page: the card that shares the user's details
// with the other ZOLMAR apps, the updates card, and the other apps by section,
// in one centred column at most 720 px wide. State in KeloAppsPageState; every
// text is a suite text (rt).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "keloAppsPage"
    focus: true

    // A suite text in the UI language; reading `lang` makes the binding follow a change of language.
    function rt(text) {
        return KeloLink.lang !== "" ? KeloLink.rt(text) : text;
    }

    KeloAppsPageState {
        id: appsState
        objectName: "keloAppsState"
        context: page
        navigator: App.navigator
    }

    HudBackground {
        anchors.fill: parent
    }

    TopBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: rt("ZOLMAR apps")
        back: true
        onBackClicked: App.navigator.pop()
    }

    Spinner {
        objectName: "keloAppsLoading"
        visible: appsState.loading
        anchors.centerIn: parent
    }

    Flickable {
        id: flick
        objectName: "keloAppsBody"
        visible: !appsState.loading
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(720, flick.width - 32)
            x: (flick.width - width) / 2
            y: 16
            spacing: 14

            SectionCard {
                objectName: "connectCard"
                Layout.fillWidth: true
                title: rt("Connect my ZOLMAR apps")
                iconName: "hub"
                Text {
                    width: parent.width
                    text: rt("Shares these details with every ZOLMAR app on this device, so you enter them once.")
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    font: Theme.fonts.bodySmall
                }
                Flow {
                    objectName: "chipRow"
                    visible: appsState.chips.length > 0
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: appsState.chips
                        delegate: Rectangle {
                            required property string modelData
                            objectName: "profileChip"
                            readonly property string text: modelData
                            width: Math.min(chipText.implicitWidth + 20, parent.width)
                            height: 28
                            radius: 8
                            color: Theme.chip
                            border.color: Theme.colors.outlinedButtonBorder
                            Text {
                                id: chipText
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                verticalAlignment: Text.AlignVCenter
                                text: parent.modelData
                                elide: Text.ElideRight
                                color: Theme.ink
                                font: Theme.fonts.labelMedium
                            }
                        }
                    }
                }
                Text {
                    objectName: "nothingToShare"
                    visible: appsState.chips.length === 0
                    width: parent.width
                    text: rt("Nothing to share yet — fill in your details in this app first.")
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    font: Theme.fonts.bodySmall
                }
                HudButton {
                    id: connectButton
                    objectName: "connectButton"
                    text: rt("Connect")
                    enabled: appsState.canConnect
                    onClicked: appsState._connect()
                    contentItem: Row {
                        spacing: 8
                        opacity: connectButton.enabled || appsState.connecting ? 1 : 0.6
                        Item {
                            width: 18
                            height: 18
                            anchors.verticalCenter: parent.verticalCenter
                            Icon {
                                visible: !appsState.connecting
                                name: "link"
                                size: 18
                                color: Theme.onPrimary
                            }
                            Spinner {
                                objectName: "connectProgress"
                                visible: appsState.connecting
                                anchors.centerIn: parent
                                size: 16
                                stroke: 2
                                color: Theme.onPrimary
                            }
                        }
                        Text {
                            text: connectButton.text
                            font: connectButton.font
                            color: Theme.onPrimary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }

            SectionCard {
                objectName: "updatesCard"
                Layout.fillWidth: true
                title: rt("Updates")
                iconName: "system_update"
                trailing: [
                    Spinner {
                        objectName: "updatesProgress"
                        visible: appsState.checking
                        size: 18
                        stroke: 2
                    },
                    IconButton {
                        objectName: "checkAgain"
                        visible: !appsState.checking
                        width: 32
                        height: 32
                        iconName: "refresh"
                        tip: rt("Check again")
                        onClicked: appsState.checkAgain()
                    }
                ]
                Repeater {
                    model: appsState.updateRows
                    delegate: RowLayout {
                        id: updateRow
                        required property var modelData
                        required property int index
                        objectName: "updateRow"
                        width: parent.width
                        spacing: 12
                        Emoji {
                            visible: updateRow.modelData.emoji !== ""
                            Layout.preferredWidth: 32
                            text: updateRow.modelData.emoji
                            size: 24
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "updateTitle"
                                width: parent.width
                                text: updateRow.modelData.title
                                elide: Text.ElideRight
                                color: Theme.ink
                                font.pixelSize: 15
                                font.weight: 600
                            }
                            Text {
                                objectName: "updateSubtitle"
                                width: parent.width
                                text: updateRow.modelData.subtitle
                                elide: Text.ElideRight
                                color: Theme.muted
                                font: Theme.fonts.bodySmall
                            }
                        }
                        Icon {
                            objectName: "upToDateMark"
                            visible: !updateRow.modelData.offer
                            name: "check_circle"
                            size: 24
                            color: "#22C55E"
                        }
                        HudButton {
                            objectName: "updateButton"
                            visible: updateRow.modelData.offer
                            topPadding: 8
                            bottomPadding: 8
                            text: rt("Update")
                            onClicked: appsState._update(updateRow.index)
                        }
                    }
                }
                Text {
                    objectName: "allUpToDate"
                    visible: appsState.allUpToDate
                    width: parent.width
                    topPadding: 4
                    text: rt("All your ZOLMAR apps are up to date.")
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    font: Theme.fonts.bodySmall
                }
            }

            Repeater {
                model: appsState.sections
                delegate: ColumnLayout {
                    id: group
                    required property var modelData
                    objectName: "section_" + modelData.id
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 8
                    KeloSectionHeader {
                        Layout.fillWidth: true
                        Layout.bottomMargin: 2
                        section: group.modelData
                        count: group.modelData.count
                    }
                    Repeater {
                        model: group.modelData.apps
                        delegate: Button {
                            id: tile
                            required property var modelData
                            objectName: "appTile_" + modelData.id
                            Layout.fillWidth: true
                            focusPolicy: Qt.TabFocus
                            padding: 12
                            leftPadding: 16
                            rightPadding: 16
                            Accessible.name: modelData.name
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()
                            onClicked: appsState._tile(modelData.id)
                            contentItem: RowLayout {
                                spacing: 14
                                Emoji {
                                    Layout.preferredWidth: 36
                                    Layout.preferredHeight: 36
                                    text: tile.modelData.emoji
                                    size: 28
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        objectName: "tileName"
                                        width: parent.width
                                        text: tile.modelData.name
                                        elide: Text.ElideRight
                                        color: Theme.ink
                                        font.pixelSize: 16
                                        font.weight: 700
                                    }
                                    Text {
                                        width: parent.width
                                        text: tile.modelData.about
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        color: Theme.muted
                                        font: Theme.fonts.bodySmall
                                    }
                                }
                                Icon {
                                    name: "open_in_new"
                                    size: 20
                                    color: Theme.muted
                                }
                            }
                            background: Rectangle {
                                radius: 14
                                color: tile.down ? Qt.lighter(Theme.colors.cardColor, 1.25)
                                                 : tile.hovered ? Qt.lighter(Theme.colors.cardColor, 1.12)
                                                                : Theme.colors.cardColor
                                border.color: tile.visualFocus ? Theme.primary : Theme.colors.cardBorder
                            }
                        }
                    }
                }
            }
        }
    }
}
