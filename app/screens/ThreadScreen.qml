// ThreadScreen: one conversation: subject, a card per message that folds open
// and shut, attachments saved through the file-save dialog, reply buttons, and
// the top bar that moves, marks, stars, labels the conversation and blocks its
// sender. All state lives in ThreadScreenState.
// Keys (outside text fields): e archives, # moves to the trash, u goes back,
// r replies, a replies to all, f forwards.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "threadScreen"
    property double threadId
    focus: true

    readonly property color amber: "#FFB23F"
    // The page takes the keyboard when it opens, whatever was clicked to open it.
    Component.onCompleted: forceActiveFocus()

    ThreadScreenState {
        id: threadState
        objectName: "threadState"
        store: App.store
        session: App.session
        navigator: App.navigator
        threadId: page.threadId
        onLabelsRequested: labelsSheet.openWith(threadState.labelRows())
        onSaveRequested: (ticket, name, file) => {
            // Where the desktop has no dialog of its own the toolkit's is drawn, in the window's
            // palette; its path bar, once there, is coloured after it opens.
            Theme.paintWindow(page.Window.window);
            saveDialog.ticket = ticket;
            saveDialog.currentFolder = file.toString().substring(0, file.toString().lastIndexOf("/"));
            saveDialog.selectedFile = file;
            saveDialog.open();
            Theme.paintWindow(page.Window.window);
            if (!saveDialog.visible)
                threadState.saveFailed(ticket);
        }
    }

    function hasBarAction(key) {
        return threadState.barActions.some(entry => entry.key === key);
    }
    function typingInField() {
        const item = page.Window.activeFocusItem;
        return item && item.readOnly === false && item.cursorPosition !== undefined;
    }

    Keys.onPressed: (event) => {
        if (typingInField())
            return;
        if (event.text === "e" && hasBarAction("archive")) {
            threadState.trigger("archive");
            event.accepted = true;
        } else if (event.text === "#" && hasBarAction("trash")) {
            threadState.trigger("trash");
            event.accepted = true;
        } else if (event.text === "r" && threadState.showReplies) {
            threadState.reply("reply");
            event.accepted = true;
        } else if (event.text === "a" && threadState.showReplyAll) {
            threadState.reply("all");
            event.accepted = true;
        } else if (event.text === "f" && threadState.showReplies) {
            threadState.reply("forward");
            event.accepted = true;
        } else if (event.text === "u" && App.navigator.depth > 0) {
            App.navigator.pop();
            event.accepted = true;
        }
    }

    HudBackground {
        anchors.fill: parent
    }

    TopBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        back: App.navigator.depth > 0
        onBackClicked: App.navigator.pop()

        Repeater {
            model: threadState.barActions
            delegate: IconButton {
                required property var modelData
                objectName: "bar_" + modelData.key
                iconName: modelData.icon
                tip: modelData.tooltip
                onClicked: modelData.key === "more" ? moreMenu.popup(this, 0, height) : threadState.trigger(modelData.key)
            }
        }
    }

    Menu {
        id: moreMenu
        objectName: "moreMenu"
        width: 260
        topPadding: 6
        bottomPadding: 6
        background: Rectangle {
            implicitWidth: 260
            color: Theme.surface
            radius: 12
            border.color: Theme.colors.menuBorder
        }
        Instantiator {
            model: threadState.menuEntries
            delegate: MenuItem {
                required property var modelData
                objectName: "menu_" + modelData.key
                implicitHeight: 48
                text: modelData.text
                onTriggered: threadState.trigger(modelData.key)
                contentItem: Text {
                    leftPadding: 8
                    text: modelData.text
                    color: Theme.ink
                    font: Theme.fonts.bodyLarge
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    color: Theme.alpha(Theme.ink, parent.highlighted ? 0.08 : 0)
                }
            }
            onObjectAdded: (index, object) => moreMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => moreMenu.removeItem(object)
        }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Spinner {
            objectName: "threadProgress"
            visible: !threadState.hasData && threadState.error === ""
            anchors.centerIn: parent
        }
        Text {
            objectName: "threadError"
            visible: !threadState.hasData && threadState.error !== ""
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr(threadState.error)
            color: Theme.ink
            font: Theme.fonts.bodyLarge
        }

        Flickable {
            id: flick
            objectName: "threadBody"
            visible: threadState.hasData
            anchors.fill: parent
            contentWidth: width
            contentHeight: pageColumn.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: pageColumn
                x: 12
                y: 8
                width: flick.width - 24
                spacing: 10

                Text {
                    objectName: "threadOffline"
                    visible: threadState.offline
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("No internet — showing the copy saved on this device.")
                    color: page.amber
                    font: Theme.fonts.bodyMedium
                }

                TextEdit {
                    objectName: "threadSubject"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    text: threadState.subject
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: Theme.ink
                    selectionColor: Theme.alpha(Theme.primary, 0.4)
                    font.family: Theme.fonts.titleLarge.family
                    font.pixelSize: Theme.fonts.titleLarge.pixelSize > 0 ? Theme.fonts.titleLarge.pixelSize : 22
                    font.weight: 800
                }

                Repeater {
                    model: threadState.messages
                    delegate: MessageCard {
                        screenState: threadState
                        // The part of the page on screen, in the card's coordinates.
                        viewTop: flick.contentY - pageColumn.y - y
                        viewHeight: flick.height
                        flickable: flick
                    }
                }

                Flow {
                    objectName: "replyButtons"
                    visible: threadState.showReplies
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    spacing: 8
                    OutlinedAction {
                        objectName: "reply"
                        iconName: "reply"
                        text: qsTr("Reply")
                        onClicked: threadState.reply("reply")
                    }
                    OutlinedAction {
                        objectName: "replyAll"
                        visible: threadState.showReplyAll
                        iconName: "reply_all"
                        text: qsTr("Reply all")
                        onClicked: threadState.reply("all")
                    }
                    OutlinedAction {
                        objectName: "forward"
                        iconName: "forward"
                        text: qsTr("Forward")
                        onClicked: threadState.reply("forward")
                    }
                }
            }
        }
    }

    component OutlinedAction: Button {
        id: action
        property string iconName
        focusPolicy: Qt.StrongFocus
        leftPadding: 16
        rightPadding: 18
        topPadding: 10
        bottomPadding: 10
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        contentItem: Row {
            spacing: 8
            Icon {
                name: action.iconName
                size: 18
                color: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: action.text
                color: Theme.primary
                font: Theme.fonts.outlinedButton
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 12
            color: Theme.alpha(Theme.primary, action.down ? 0.14 : action.hovered ? 0.06 : 0)
            border.width: action.visualFocus ? 2 : 1
            border.color: action.visualFocus ? Theme.primary : Theme.colors.outlinedButtonBorder
        }
    }

    component MessageCard: HudPanel {
        id: card
        property ThreadScreenState screenState
        required property var messageId
        required property string displayName
        required property string address
        required property string recipients
        required property string time
        required property string timeFull
        required property string body
        required property string bodyLine
        required property bool open
        required property bool draft
        required property bool auto
        required property var attachments
        // The part of the page on screen, in the card's coordinates: the body lays out only that.
        property real viewTop: 0
        property real viewHeight: 0
        // The page, which a drag selecting past the part on screen scrolls.
        property Flickable flickable

        objectName: "message_" + messageId
        Layout.fillWidth: true
        // The page's width from the start, so the body is never laid out at the header's width first.
        implicitWidth: parent ? parent.width : 0
        implicitHeight: cardColumn.implicitHeight + 28
        strength: open ? 0.35 : 0.12
        radius: 14
        tint: draft ? "#FF4D6D" : undefined

        Rectangle {
            objectName: "headerFocus"
            visible: cardHeader.activeFocus
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.width: 2
            border.color: Theme.primary
        }

        ColumnLayout {
            id: cardColumn
            x: 14
            y: 14
            width: card.width - 28
            spacing: 10

            RowLayout {
                id: cardHeader
                objectName: "cardHeader"
                Layout.fillWidth: true
                spacing: 12
                // The header folds the card from the keyboard too, and tells a screen reader what it is.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: card.displayName + ", " + card.time
                Accessible.description: card.open ? "" : card.bodyLine
                Accessible.onPressAction: card.screenState.toggle(card.messageId)
                Keys.onSpacePressed: card.screenState.toggle(card.messageId)
                Keys.onReturnPressed: card.screenState.toggle(card.messageId)
                Keys.onEnterPressed: card.screenState.toggle(card.messageId)
                Avatar {
                    Layout.alignment: Qt.AlignTop
                    name: card.displayName
                    size: 36
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: card.displayName
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.ink
                            font.family: Theme.fonts.bodyLarge.family
                            font.pixelSize: 15
                            font.weight: 800
                        }
                        Rectangle {
                            visible: card.auto
                            implicitWidth: autoText.implicitWidth + 10
                            implicitHeight: autoText.implicitHeight + 4
                            radius: 6
                            color: Theme.alpha(Theme.primary, 0.15)
                            Text {
                                id: autoText
                                anchors.centerIn: parent
                                text: qsTr("Auto-reply")
                                color: Theme.primary
                                font: Theme.fonts.labelSmall
                            }
                        }
                        Text {
                            text: card.time
                            color: Theme.muted
                            font: Theme.fonts.bodySmall
                        }
                    }
                    Text {
                        visible: card.open
                        Layout.fillWidth: true
                        text: card.address
                        elide: Text.ElideRight
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                    Text {
                        visible: card.open
                        Layout.fillWidth: true
                        text: card.recipients
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                    Text {
                        visible: card.open
                        text: card.timeFull
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                    Text {
                        visible: !card.open
                        Layout.fillWidth: true
                        text: card.bodyLine
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                }
                TapHandler {
                    onTapped: card.screenState.toggle(card.messageId)
                }

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }

            KeloTapText {
                id: bodyText
                objectName: "messageBody"
                visible: card.open
                Layout.fillWidth: true
                // A shut card lays out no body.
                content: card.open ? card.body : ""
                font: Theme.fonts.bodyMedium
                lineHeight: font.pixelSize * 1.45
                viewTop: card.viewTop - cardColumn.y - y
                viewHeight: card.viewHeight
                flickable: card.flickable
            }

            Flow {
                visible: card.open && card.attachments.length > 0
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: card.attachments
                    delegate: Button {
                        id: chip
                        required property var modelData
                        objectName: "attachment_" + modelData.id
                        width: Math.min(implicitWidth, cardColumn.width)
                        focusPolicy: Qt.StrongFocus
                        leftPadding: 10
                        rightPadding: 12
                        topPadding: 6
                        bottomPadding: 6
                        Accessible.name: modelData.label
                        onClicked: card.screenState.download(modelData.id, modelData.name)
                        contentItem: RowLayout {
                            spacing: 6
                            Icon {
                                name: "attach_file"
                                size: 16
                                color: Theme.primary
                            }
                            Text {
                                Layout.fillWidth: true
                                text: chip.modelData.label
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.ink
                                font: Theme.fonts.labelLarge
                            }
                        }
                        // The theme's chip: its fill, round ends, outline border.
                        background: Rectangle {
                            objectName: "chipBackground"
                            implicitHeight: 34
                            radius: 20
                            color: chip.down ? Qt.lighter(Theme.chip, 1.3) : chip.hovered ? Qt.lighter(Theme.chip, 1.15) : Theme.chip
                            border.width: chip.visualFocus ? 2 : 1
                            border.color: chip.visualFocus ? Theme.primary : Theme.outline
                        }
                    }
                }
            }

            RowLayout {
                visible: card.open
                Layout.fillWidth: true
                Button {
                    id: editDraft
                    objectName: "editDraft"
                    visible: card.draft
                    focusPolicy: Qt.StrongFocus
                    leftPadding: 14
                    rightPadding: 16
                    Accessible.name: qsTr("Edit draft")
                    onClicked: card.screenState.editDraft()
                    contentItem: Row {
                        spacing: 8
                        Icon {
                            name: "edit"
                            size: 18
                            color: Theme.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: qsTr("Edit draft")
                            color: Theme.primary
                            font: Theme.fonts.filledButton
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 12
                        color: Theme.alpha(Theme.primary, editDraft.down ? 0.3 : editDraft.hovered ? 0.24 : 0.18)
                    }
                }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "copyBody"
                    implicitWidth: 36
                    implicitHeight: 36
                    iconName: "content_copy"
                    tip: qsTr("Copy")
                    contentItem: Icon {
                        name: "content_copy"
                        size: 18
                        color: Theme.muted
                    }
                    onClicked: card.screenState.copy(card.messageId)
                }
            }
        }
    }

    LabelsSheet {
        id: labelsSheet
        parent: T.Overlay.overlay
        onChosen: (id) => {
            if (id === -1)
                askText.ask(qsTr("New label"), qsTr("Label name"), "");
            else
                threadState.chooseLabel(id);
        }
    }

    AskText {
        id: askText
        onAnswered: (text) => {
            if (text !== null)
                threadState.createLabel(text);
        }
    }

    FileDialog {
        id: saveDialog
        property int ticket: 0
        objectName: "saveDialog"
        fileMode: FileDialog.SaveFile
        acceptLabel: qsTr("Save")
        parentWindow: page.Window.window
        onAccepted: threadState.saveAnswered(ticket, selectedFile)
        onRejected: threadState.saveAnswered(ticket, "")
    }
}
