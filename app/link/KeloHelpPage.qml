// KeloHelpPage: the help centre: a question box answered by the service (with
// links to the topics the answer draws on), the offline line, the topics with
// their search, and the ways to support: a contact form and the full help web
// page. Works offline with the topics saved on this device.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "keloHelpPage"

    // Suite texts follow the language through KeloLink.lang.
    function rt(text) {
        void KeloLink.lang;
        return KeloLink.rt(text);
    }

    KeloHelpPageState {
        id: help
        objectName: "keloHelpState"
        onSnack: text => App.navigator.notify(text)
    }

    Component.onCompleted: help.load()

    // One titled list of a topic: numbered or with bullets; nothing at all without lines.
    component TopicList: ColumnLayout {
        id: list
        property string title
        property var lines: []
        property bool numbered: false

        visible: lines.length > 0
        spacing: 4
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: list.title
            color: Theme.ink
            font.pixelSize: 14
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: list.lines
            delegate: Text {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                text: (list.numbered ? (index + 1) + "." : "•") + " " + modelData
                wrapMode: Text.Wrap
                color: Theme.ink
                font: Theme.fonts.bodyMedium
            }
        }
    }

    TopBar {
        id: bar
        width: parent.width
        title: "🛟 " + page.rt("Help & support")
        back: true
        onBackClicked: App.navigator.pop()
    }

    HudBackground {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Flickable {
            id: scroller
            objectName: "keloHelpBody"
            anchors.fill: parent
            contentHeight: column.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: Math.min(760, scroller.width - 24)
                x: (scroller.width - width) / 2
                y: 12
                spacing: 12

                // The question box and this visit's answers, newest first.
                HudPanel {
                    objectName: "keloHelpAskCard"
                    Layout.fillWidth: true
                    strength: 0.35
                    padding: 14
                    implicitHeight: askColumn.implicitHeight + 28

                    ColumnLayout {
                        id: askColumn
                        width: parent.width
                        spacing: 12
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            HudTextField {
                                id: askField
                                objectName: "kelo-help-ask"
                                Layout.fillWidth: true
                                implicitHeight: 44
                                hint: page.rt("Ask a question about this app")
                                text: help.question
                                onTextEdited: help.question = text
                                onAccepted: help.sendQuestion()
                            }
                            HudButton {
                                objectName: "kelo-help-send"
                                text: page.rt("Ask")
                                busy: help.asking
                                busySize: 16
                                topPadding: 12
                                bottomPadding: 12
                                onClicked: help.sendQuestion()
                            }
                        }
                        Repeater {
                            model: help.chats
                            delegate: ColumnLayout {
                                id: chat
                                required property string question
                                required property string answer
                                required property bool answered
                                required property var sources
                                objectName: "keloHelpChat"
                                Layout.fillWidth: true
                                spacing: 6
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Text {
                                        Layout.alignment: Qt.AlignTop
                                        text: "❓"
                                        font.family: "Noto Color Emoji"
                                        font.pixelSize: 14
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: chat.question
                                        wrapMode: Text.Wrap
                                        color: Theme.ink
                                        font.pixelSize: 14
                                        font.weight: Font.DemiBold
                                    }
                                }
                                Text {
                                    objectName: "keloHelpAnswer"
                                    visible: chat.answered
                                    Layout.fillWidth: true
                                    text: chat.answer
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: Theme.ink
                                    font: Theme.fonts.bodyMedium
                                    lineHeight: 1.2
                                }
                                Flow {
                                    visible: chat.sources.length > 0
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Repeater {
                                        model: chat.sources
                                        delegate: Button {
                                            id: chip
                                            required property var modelData
                                            objectName: "keloHelpSource"
                                            focusPolicy: Qt.TabFocus
                                            leftPadding: 10
                                            rightPadding: 10
                                            topPadding: 5
                                            bottomPadding: 5
                                            text: "📖 " + modelData.title
                                            Accessible.name: modelData.title
                                            onClicked: help.openSource(modelData.id)
                                            contentItem: Text {
                                                text: chip.text
                                                color: Theme.primary
                                                font.pixelSize: 12
                                                font.weight: Font.DemiBold
                                            }
                                            background: Rectangle {
                                                radius: 8
                                                color: Theme.alpha(Theme.primary, chip.down ? 0.22 : chip.hovered ? 0.16 : 0.1)
                                                border.width: 1
                                                border.color: Theme.alpha(Theme.primary, chip.visualFocus ? 0.9 : 0.35)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Text {
                    objectName: "keloHelpOffline"
                    visible: help.offline
                    Layout.fillWidth: true
                    text: page.rt("No internet — showing the help saved on this device.")
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: 12
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                HudTextField {
                    objectName: "kelo-help-search"
                    Layout.fillWidth: true
                    implicitHeight: 44
                    hint: page.rt("Search help")
                    iconName: "search"
                    text: help.query
                    onTextEdited: help.query = text
                }

                Repeater {
                    model: help.topics
                    delegate: HudPanel {
                        id: card
                        required property string topicId
                        required property string icon
                        required property string title
                        required property string summary
                        required property string purpose
                        required property var steps
                        required property var flow
                        required property var tips
                        required property bool open
                        objectName: "keloHelpTopic_" + topicId
                        Layout.fillWidth: true
                        strength: 0.25
                        padding: 14
                        implicitHeight: topicColumn.implicitHeight + 28

                        ColumnLayout {
                            id: topicColumn
                            width: parent.width
                            spacing: 6
                            ItemDelegate {
                                id: header
                                objectName: "keloHelpTopicHeader"
                                Layout.fillWidth: true
                                padding: 0
                                focusPolicy: Qt.TabFocus
                                Accessible.name: card.title
                                onClicked: help.toggle(card.topicId)
                                background: Rectangle {
                                    radius: 8
                                    color: Theme.alpha(Theme.ink, header.down ? 0.1 : header.hovered ? 0.05 : 0)
                                    border.width: header.visualFocus ? 1 : 0
                                    border.color: Theme.primary
                                }
                                contentItem: RowLayout {
                                    spacing: 12
                                    Text {
                                        Layout.alignment: Qt.AlignTop
                                        Layout.preferredWidth: 30
                                        horizontalAlignment: Text.AlignHCenter
                                        text: card.icon
                                        // Symbols such as ✉ are drawn as emoji, not as plain glyphs.
                                        font.family: "Noto Color Emoji"
                                        font.pixelSize: 22
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            Layout.fillWidth: true
                                            text: card.title
                                            wrapMode: Text.Wrap
                                            color: Theme.ink
                                            font.pixelSize: 15
                                            font.weight: Font.DemiBold
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            visible: text !== ""
                                            text: card.summary
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                            color: Theme.muted
                                            font: Theme.fonts.bodyMedium
                                        }
                                    }
                                    Icon {
                                        name: card.open ? "expand_less" : "expand_more"
                                        size: 22
                                        color: Theme.muted
                                    }
                                }
                            }
                            ColumnLayout {
                                objectName: "keloHelpTopicBody"
                                visible: card.open
                                Layout.fillWidth: true
                                Layout.leftMargin: 42
                                spacing: 4
                                Text {
                                    visible: card.purpose !== ""
                                    Layout.fillWidth: true
                                    Layout.topMargin: 4
                                    text: card.purpose
                                    wrapMode: Text.Wrap
                                    color: Theme.ink
                                    font: Theme.fonts.bodyMedium
                                }
                                TopicList {
                                    objectName: "keloHelpSteps"
                                    Layout.fillWidth: true
                                    title: page.rt("Steps")
                                    lines: card.steps
                                    numbered: true
                                }
                                TopicList {
                                    objectName: "keloHelpFlow"
                                    Layout.fillWidth: true
                                    title: page.rt("How it works")
                                    lines: card.flow
                                }
                                TopicList {
                                    objectName: "keloHelpTips"
                                    Layout.fillWidth: true
                                    title: page.rt("Tips")
                                    lines: card.tips
                                }
                            }
                        }
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    OutlinedButton {
                        objectName: "keloHelpContact"
                        text: "🎫  " + page.rt("Contact support")
                        Accessible.name: page.rt("Contact support")
                        onClicked: contactDialog.ask()
                    }
                    TextLink {
                        objectName: "keloHelpFull"
                        text: "📚  " + page.rt("Open the full Help Center")
                        Accessible.name: page.rt("Open the full Help Center")
                        onClicked: help.openFullHelp()
                    }
                }
            }
        }
    }

    // The support form: fresh fields each time; only Send goes on.
    Dialog {
        id: contactDialog
        objectName: "keloHelpContactDialog"
        function ask() {
            nameField.text = "";
            contactField.text = "";
            messageField.text = "";
            open();
        }

        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(460, parent ? parent.width - 48 : 460)
        padding: 20
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: nameField.forceActiveFocus()

        background: Rectangle {
            color: Theme.surface
            radius: 18
            border.color: Theme.colors.dialogBorder
        }
        header: Text {
            text: page.rt("Contact support")
            color: Theme.ink
            font: Theme.fonts.titleLarge
            padding: 20
            bottomPadding: 0
        }
        contentItem: ColumnLayout {
            spacing: 12
            HudTextField {
                id: nameField
                objectName: "keloHelpName"
                Layout.fillWidth: true
                label: page.rt("Your name")
                onAccepted: contactField.forceActiveFocus()
            }
            HudTextField {
                id: contactField
                objectName: "keloHelpReach"
                Layout.fillWidth: true
                label: page.rt("Phone or email")
                onAccepted: messageField.area.forceActiveFocus()
            }
            HudTextArea {
                id: messageField
                objectName: "keloHelpMessage"
                Layout.fillWidth: true
                label: page.rt("Your message")
                minLines: 3
                maxLines: 6
            }
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            TextLink {
                objectName: "keloHelpCancel"
                Layout.bottomMargin: 16
                text: page.rt("Cancel")
                onClicked: contactDialog.close()
            }
            HudButton {
                objectName: "keloHelpSendTicket"
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: page.rt("Send")
                onClicked: {
                    contactDialog.close();
                    help.contact(nameField.text, contactField.text, messageField.text);
                }
            }
        }
    }
}
