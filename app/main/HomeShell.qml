// HomeShell: the signed-in frame: top bar, folder panel (beside the content from
// 900 px, in a drawer below), the mailbox of the store's folder, the Compose
// button behind the terms gate, and the new-mail notice.
// Keys (outside text fields): c writes a new mail.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: shell
    objectName: "homeShell"

    // Keys nobody took (focus on a folder row, a bar button, the shell itself) go
    // to the mailbox, so its shortcuts work whenever it is shown; "c" writes a new mail.
    Keys.onPressed: (event) => {
        const item = shell.Window.activeFocusItem;
        const typing = item && item.readOnly === false && item.cursorPosition !== undefined;
        if (event.text === "c" && !typing) {
            shellState.compose();
            event.accepted = true;
            return;
        }
        if (mailbox.item)
            mailbox.item.handleKey(event);
    }

    HomeShellState {
        id: shellState
        objectName: "homeShellState"
        store: App.store
        navigator: App.navigator
        width: shell.width
    }

    TopBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        leadingShown: !shellState.wide

        leading: IconButton {
            id: foldersButton
            objectName: "foldersButton"
            visible: !shellState.wide
            iconName: "menu"
            tip: qsTr("Folders")
            onClicked: drawer.open()
            Rectangle {
                objectName: "inboxBadge"
                visible: shellState.inboxCount > 0
                x: parent.width - width - 6
                y: 6
                height: 16
                width: Math.max(16, badgeText.implicitWidth + 8)
                radius: 8
                color: Theme.error
                Text {
                    id: badgeText
                    objectName: "inboxBadgeText"
                    anchors.centerIn: parent
                    text: shellState.inboxCount
                    color: "#690005"
                    font.pixelSize: 11
                    font.weight: 700
                }
            }
        }

        titleItem: RowLayout {
            anchors.fill: parent
            spacing: 10
            Icon {
                name: "mail"
                size: 24
                color: "#38BDF8"
            }
            Text {
                objectName: "shellTitle"
                Layout.fillWidth: true
                text: qsTr("Mail")
                elide: Text.ElideRight
                color: Theme.ink
                font: Theme.fonts.topBarTitle
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        KeloHelpButton {}
        KeloAppsButton {}

        Button {
            id: languageButton
            objectName: "languageButton"
            focusPolicy: Qt.TabFocus
            implicitHeight: 48
            leftPadding: 10
            rightPadding: 12
            Accessible.name: qsTr("Language")
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: languageMenu.open()
            HudToolTip {
                text: qsTr("Language")
                visible: languageButton.hovered || languageButton.visualFocus
            }
            contentItem: Row {
                spacing: 6
                Icon {
                    name: "translate"
                    size: 22
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "languageBadge"
                    text: shellState.langBadge
                    color: Theme.ink
                    font.pixelSize: 12
                    font.weight: 600
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.alpha(Theme.ink, languageButton.down ? 0.14 : languageButton.hovered ? 0.08 : 0)
                border.width: languageButton.visualFocus ? 1 : 0
                border.color: Theme.primary
            }

            Menu {
                id: languageMenu
                objectName: "languageMenu"
                y: languageButton.height
                width: 240
                topPadding: 6
                bottomPadding: 6
                background: Rectangle {
                    implicitWidth: 240
                    color: Theme.surface
                    radius: 12
                    border.color: Theme.colors.menuBorder
                }
                Repeater {
                    model: shellState.languages
                    delegate: MenuItem {
                        id: item
                        required property var modelData
                        objectName: "lang_" + modelData.code
                        implicitHeight: 48
                        Accessible.name: modelData.name
                        Accessible.checkable: true
                        Accessible.checked: current
                        readonly property bool current: modelData.code === shellState.langCode
                        onTriggered: {
                            languageMenu.close();
                            shellState.chooseLang(modelData.code);
                        }
                        contentItem: Row {
                            spacing: 12
                            leftPadding: 4
                            Icon {
                                objectName: "check"
                                name: "check"
                                size: 20
                                color: "#38BDF8"
                                opacity: item.current ? 1 : 0
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: item.modelData.name
                                color: Theme.ink
                                font: Theme.fonts.bodyLarge
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle {
                            color: Theme.alpha(Theme.ink, item.highlighted ? 0.08 : 0)
                        }
                    }
                }
            }
        }

        IconButton {
            objectName: "settingsButton"
            iconName: "settings"
            tip: qsTr("Settings")
            onClicked: shellState.openSettings()
        }
    }

    HudBackground {
        objectName: "shellBackground"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        RowLayout {
            anchors.fill: parent
            spacing: 0
            FolderPanel {
                objectName: "sidePanel"
                visible: shellState.wide
                Layout.preferredWidth: 270
                Layout.fillHeight: true
            }
            Rectangle {
                visible: shellState.wide
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                color: Theme.colors.divider
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Spinner {
                    objectName: "shellProgress"
                    visible: !shellState.loaded
                    anchors.centerIn: parent
                }
                // The mailbox of the store's current folder or label.
                Loader {
                    id: mailbox
                    objectName: "mailboxSlot"
                    anchors.fill: parent
                    focus: true
                    source: shellState.loaded ? Qt.resolvedUrl("MailboxScreen.qml") : ""
                }
            }
        }
    }

    Drawer {
        id: drawer
        objectName: "folderDrawer"
        interactive: !shellState.wide
        focus: true
        width: 304
        height: shell.height
        background: Rectangle { color: Theme.drawer }
        // The keyboard goes back to the mailbox the drawer covered.
        onAboutToHide: mailbox.item ? mailbox.item.takeKeyboard() : foldersButton.forceActiveFocus()
        FolderPanel {
            objectName: "drawerPanel"
            anchors.fill: parent
            onPicked: drawer.close()
        }
    }
    Connections {
        target: shellState
        function onWidthChanged() {
            if (shellState.wide)
                drawer.close();
        }
    }

    // The list ends with room for the floating button (and the notice it moves up for).
    Binding {
        target: mailbox.item
        property: "endSpace"
        value: Math.max(90, composeButton.height + composeButton.anchors.bottomMargin + 16)
        when: mailbox.item !== null
    }

    Button {
        id: composeButton
        objectName: "composeButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        anchors.bottomMargin: App.navigator.noticeShown ? 100 : 16
        focusPolicy: Qt.TabFocus
        leftPadding: 16
        rightPadding: 20
        implicitHeight: 56
        Accessible.name: qsTr("Compose")
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: shellState.compose()
        contentItem: Row {
            spacing: 10
            Icon {
                name: "edit"
                size: 22
                color: Theme.onPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: qsTr("Compose")
                color: Theme.onPrimary
                font: Theme.fonts.labelLarge
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Item {
            HudBox {
                anchors.fill: parent
                anchors.margins: -extent
                radius: 16
                fillStart: composeButton.down ? Qt.darker(Theme.primary, 1.15) : Theme.primary
                border: composeButton.visualFocus ? Theme.ink : "transparent"
                shadows: Theme.glow(Theme.primary, 0.6)
            }
        }
    }
}
