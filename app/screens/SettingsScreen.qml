// SettingsScreen: the account page: the address (chosen once), name and
// signature, auto-reply, Save, labels, blocked senders, the owner's outside-mail
// row and sign-out, in one centred column at most 720 px wide. All state lives
// in SettingsScreenState; leaving with unsaved edits asks first.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "settingsScreen"
    focus: true

    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: settingsState.leave()

    SettingsScreenState {
        id: settingsState
        objectName: "settingsState"
        store: App.store
        session: App.session
        navigator: App.navigator
        onAddressAsked: (title, label, initial) => addressPrompt.ask(title, label, initial)
        onAddressConfirmAsked: (title) => keepAddress.ask(title)
        onDiscardAsked: discardDialog.ask(qsTr("Discard changes?"))
    }

    HudBackground {
        anchors.fill: parent
    }

    TopBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: qsTr("Settings")
        back: App.navigator.depth > 0
        onBackClicked: settingsState.leave()
    }

    Flickable {
        id: flick
        objectName: "settingsBody"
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
                objectName: "addressSection"
                Layout.fillWidth: true
                title: qsTr("Your address")
                iconName: "alternate_email"
                TextEdit {
                    objectName: "addressText"
                    width: parent.width
                    text: settingsState.address
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: "#38BDF8"
                    selectionColor: Theme.alpha(Theme.primary, 0.4)
                    font.family: Theme.fonts.titleMedium.family
                    font.pixelSize: Theme.fonts.titleMedium.pixelSize > 0 ? Theme.fonts.titleMedium.pixelSize : 16
                    font.letterSpacing: 0.4
                    font.weight: 800
                }
                Text {
                    width: parent.width
                    text: qsTr("Mail between ZOLMAR users is delivered now. Mail with Gmail, Outlook and others comes next — on this same address.")
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    font: Theme.fonts.bodySmall
                }
                OutlinedButton {
                    objectName: "chooseAddress"
                    visible: !settingsState.addressSet
                    iconName: "edit"
                    text: qsTr("Choose your address (once)")
                    onClicked: settingsState.chooseAddress()
                }
            }

            SectionCard {
                Layout.fillWidth: true
                title: qsTr("Name and signature")
                iconName: "badge"
                HudTextField {
                    objectName: "nameField"
                    width: parent.width
                    label: qsTr("Your name (shown to others)")
                    text: settingsState.name
                    onTextEdited: settingsState.name = text
                }
                HudTextArea {
                    objectName: "signatureField"
                    width: parent.width
                    label: qsTr("Signature (added to new mail)")
                    text: settingsState.signature
                    onTextChanged: settingsState.signature = text
                }
            }

            SectionCard {
                Layout.fillWidth: true
                title: qsTr("Auto-reply")
                iconName: "beach_access"
                SwitchRow {
                    objectName: "autoSwitch"
                    width: parent.width
                    title: qsTr("Reply automatically while I am away")
                    subtitle: qsTr("Each sender gets it once a day.")
                    isOn: settingsState.autoOn
                    onSwitched: (on) => settingsState.autoOn = on
                }
                HudTextArea {
                    objectName: "autoField"
                    visible: settingsState.autoOn
                    width: parent.width
                    label: qsTr("Auto-reply message")
                    text: settingsState.autoReply
                    onTextChanged: settingsState.autoReply = text
                }
            }

            HudButton {
                objectName: "saveSettings"
                iconName: "check"
                text: qsTr("Save")
                busy: settingsState.saving
                onClicked: settingsState.save()
            }

            SectionCard {
                objectName: "labelsSection"
                Layout.fillWidth: true
                title: qsTr("Labels")
                iconName: "label"
                Repeater {
                    model: settingsState.labels
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "labelRow_" + modelData.id
                        width: parent.width
                        spacing: 12
                        Icon {
                            name: "label"
                            size: 22
                            color: modelData.color
                        }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.name
                            color: Theme.ink
                            font: Theme.fonts.bodyLarge
                            elide: Text.ElideRight
                        }
                        IconButton {
                            objectName: "deleteLabel_" + modelData.id
                            iconName: "delete"
                            iconColor: Theme.muted
                            tip: qsTr("Delete")
                            onClicked: settingsState.deleteLabel(modelData.id)
                        }
                    }
                }
                IconTextButton {
                    objectName: "newLabel"
                    iconName: "new_label"
                    text: qsTr("New label")
                    onClicked: labelPrompt.ask(qsTr("New label"), qsTr("Label name"), "")
                }
            }

            SectionCard {
                objectName: "blockedSection"
                Layout.fillWidth: true
                title: qsTr("Blocked senders")
                iconName: "block"
                Text {
                    objectName: "noBlocked"
                    visible: settingsState.blocked.length === 0
                    width: parent.width
                    text: qsTr("No one is blocked. Mail from a blocked address goes to Spam.")
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    font: Theme.fonts.bodySmall
                }
                Repeater {
                    model: settingsState.blocked
                    delegate: RowLayout {
                        required property string modelData
                        required property int index
                        objectName: "blockedRow_" + index
                        width: parent.width
                        spacing: 12
                        Text {
                            Layout.fillWidth: true
                            text: modelData
                            color: Theme.ink
                            font: Theme.fonts.bodyLarge
                            elide: Text.ElideMiddle
                        }
                        TextLink {
                            objectName: "unblock_" + index
                            text: qsTr("Unblock")
                            onClicked: settingsState.unblock(modelData)
                        }
                    }
                }
            }

            SectionCard {
                objectName: "outsideSection"
                visible: settingsState.isAdmin
                Layout.fillWidth: true
                title: qsTr("Outside mail (owner)")
                iconName: "public"
                ItemDelegate {
                    objectName: "outsideRow"
                    width: parent.width
                    leftPadding: 4
                    rightPadding: 4
                    Accessible.name: qsTr(settingsState.outsideText)
                    onClicked: settingsState.openGateway()
                    contentItem: RowLayout {
                        spacing: 12
                        Text {
                            objectName: "outsideText"
                            Layout.fillWidth: true
                            text: qsTr(settingsState.outsideText)
                            color: Theme.ink
                            font: Theme.fonts.bodyLarge
                            wrapMode: Text.Wrap
                        }
                        Icon {
                            name: "chevron_right"
                            color: Theme.muted
                        }
                    }
                    background: Rectangle {
                        radius: 12
                        color: Theme.alpha(Theme.ink, parent.down ? 0.08 : parent.hovered ? 0.04 : 0)
                        border.width: parent.visualFocus ? 1 : 0
                        border.color: Theme.primary
                    }
                }
            }

            IconTextButton {
                objectName: "signOut"
                Layout.alignment: Qt.AlignHCenter
                iconName: "logout"
                text: qsTr("Sign out")
                onClicked: settingsState.signOut()
            }
        }
    }

    // A text button in the accent colour with an icon before its text.
    component IconTextButton: Button {
        id: button
        property string iconName
        flat: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 12
        rightPadding: 14
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Row {
            spacing: 8
            Icon {
                name: button.iconName
                size: 20
                color: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: Theme.primary
                font: Theme.fonts.labelLarge
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: Theme.alpha(Theme.primary, button.down ? 0.16 : button.hovered ? 0.08 : 0)
            border.width: button.visualFocus ? 1 : 0
            border.color: Theme.primary
        }
    }

    AskText {
        id: addressPrompt
        objectName: "addressPrompt"
        onAnswered: (text) => settingsState.answerAddress(text)
    }

    ConfirmDialog {
        id: keepAddress
        objectName: "keepAddress"
        text: qsTr("You can choose your address only once. Keep this one?")
        yesText: qsTr("Keep it")
        onAnswered: (yes) => settingsState.confirmAddress(yes)
    }

    AskText {
        id: labelPrompt
        objectName: "labelPrompt"
        onAnswered: (text) => {
            if (text !== null)
                settingsState.createLabel(text);
        }
    }

    ConfirmDialog {
        id: discardDialog
        objectName: "discard"
        yesText: qsTr("Discard")
        onAnswered: (yes) => settingsState.answerDiscard(yes)
    }
}
