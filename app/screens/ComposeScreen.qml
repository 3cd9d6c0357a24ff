// ComposeScreen: new mail, reply, reply to all, forward or a reopened draft.
// The From line, To (with Cc/Bcc), Cc, Bcc, subject, body, attachment chips and
// the error line; the top bar attaches, discards and sends. Files dropped on the
// page are attached as if chosen. All state lives in ComposeScreenState.
// Keys: Ctrl+Enter sends, Escape leaves (saving the draft), also inside fields.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "composeScreen"
    property string mode: "new"
    property var replyTo: null
    property var draftThread: null
    property string to
    property string subject
    property string body
    property var files: []
    property string cc
    property string bcc
    focus: true

    ComposeScreenState {
        id: composeState
        objectName: "composeState"
        store: App.store
        navigator: App.navigator
        mode: page.mode
        replyTo: page.replyTo ? page.replyTo : ({})
        draftThread: page.draftThread
        to: page.to
        subject: page.subject
        body: page.body
        files: page.files
        cc: page.cc
        bcc: page.bcc
        bodyDocument: bodyField.textDocument
        onAttachRequested: fileDialog.open()
        onExternalRequested: (text) => {
            externalDialog.message = text;
            externalDialog.open();
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: page.visible && !externalDialog.visible
        context: Qt.WindowShortcut
        onActivated: composeState.send()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.visible && !externalDialog.visible
        context: Qt.WindowShortcut
        onActivated: composeState.back()
    }
    // The caret starts where the user writes next: the address when there is
    // none yet, else the top of the body, above any quoted text. A reopened
    // draft places it once its recipients are in.
    property bool awaitingDraft: draftThread !== null && draftThread !== undefined
    function placeCaret() {
        if (composeState.loadingDraft)
            return;
        if (composeState.toField.chips.length === 0) {
            toField.input.forceActiveFocus();
        } else {
            bodyField.forceActiveFocus();
            bodyField.cursorPosition = 0;
        }
    }
    Component.onCompleted: Qt.callLater(placeCaret)
    Connections {
        target: composeState
        enabled: page.awaitingDraft
        function onFormChanged() {
            if (!composeState.loadingDraft) {
                page.awaitingDraft = false;
                page.placeCaret();
            }
        }
    }

    TopBar {
        id: bar
        width: parent.width
        title: composeState.title
        back: true
        onBackClicked: composeState.back()

        IconButton {
            objectName: "attachButton"
            iconName: "attach_file"
            tip: qsTr("Attach files")
            enabled: !composeState.uploading
            onClicked: composeState.attach()
        }
        IconButton {
            objectName: "discardButton"
            iconName: "delete_outline"
            tip: qsTr("Discard")
            onClicked: composeState.discard()
        }
        HudButton {
            id: sendButton
            objectName: "sendButton"
            Layout.leftMargin: 4
            text: qsTr("Send")
            iconName: "send"
            busy: composeState.sending
            enabled: !composeState.sending && !composeState.uploading
            topPadding: 10
            bottomPadding: 10
            onClicked: composeState.send()
        }
    }

    HudBackground {
        id: background
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Spinner {
            objectName: "draftProgress"
            visible: composeState.loadingDraft
            anchors.centerIn: parent
        }

        Flickable {
            id: scroller
            objectName: "composeScroller"
            visible: !composeState.loadingDraft
            anchors.fill: parent
            contentHeight: form.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // Keeps the caret of the body on screen while the user types, pastes or
            // moves it with the keys.
            function follow(rect) {
                const r = bodyField.mapToItem(contentItem, rect.x, rect.y, rect.width, rect.height);
                if (r.y < contentY)
                    contentY = Math.max(0, r.y - 8);
                else if (r.y + r.height > contentY + height)
                    contentY = Math.max(0, Math.min(contentHeight - height, r.y + r.height - height + 8));
            }

            ColumnLayout {
                id: form
                width: Math.min(820, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 8

                Text {
                    objectName: "fromLine"
                    Layout.fillWidth: true
                    text: composeState.fromLine
                    color: Theme.muted
                    elide: Text.ElideRight
                    font: Theme.fonts.bodySmall
                }
                RecipientField {
                    id: toField
                    objectName: "toField"
                    Layout.fillWidth: true
                    caption: qsTr("To")
                    fieldState: composeState.toField
                    trailing: TextLink {
                        objectName: "ccBccButton"
                        visible: !composeState.showCc
                        text: qsTr("Cc/Bcc")
                        onClicked: composeState.showCcFields()
                    }
                }
                RecipientField {
                    objectName: "ccField"
                    visible: composeState.showCc
                    Layout.fillWidth: true
                    caption: qsTr("Cc")
                    fieldState: composeState.ccField
                }
                RecipientField {
                    objectName: "bccField"
                    visible: composeState.showCc
                    Layout.fillWidth: true
                    caption: qsTr("Bcc")
                    fieldState: composeState.bccField
                }
                HudTextField {
                    id: subjectField
                    objectName: "subjectField"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: qsTr("Subject")
                    text: composeState.subjectText
                    onTextChanged: composeState.subjectText = text
                    onCursorPositionChanged: if (activeFocus) composeState.caretMoved()
                    onSelectedTextChanged: if (activeFocus) composeState.caretMoved()
                    Keys.onReturnPressed: bodyField.forceActiveFocus()
                    Keys.onEnterPressed: bodyField.forceActiveFocus()
                }
                TextArea {
                    id: bodyField
                    objectName: "bodyField"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 12 * bodyMetrics.height + topPadding + bottomPadding
                    placeholderText: qsTr("Write your mail")
                    placeholderTextColor: Theme.muted
                    text: composeState.bodyText
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: Theme.ink
                    selectionColor: Theme.alpha(Theme.primary, 0.4)
                    selectedTextColor: Theme.ink
                    font: Theme.fonts.bodyLarge
                    padding: 14
                    Accessible.name: qsTr("Write your mail")
                    onCursorPositionChanged: if (activeFocus) composeState.caretMoved()
                    onSelectedTextChanged: if (activeFocus) composeState.caretMoved()
                    onCursorRectangleChanged: if (activeFocus) scroller.follow(cursorRectangle)
                    background: Rectangle {
                        radius: 12
                        color: Theme.fieldFill
                        border.width: bodyField.activeFocus ? 1.6 : 1
                        border.color: bodyField.activeFocus ? Theme.primary : Theme.outline
                    }
                    FontMetrics {
                        id: bodyMetrics
                        font: bodyField.font
                    }
                }
                Flow {
                    objectName: "attachmentChips"
                    visible: composeState.attachments.length > 0 || composeState.uploading
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: composeState.attachments
                        delegate: Rectangle {
                            id: attachmentChip
                            required property var modelData
                            required property int index
                            objectName: "attachmentChip"
                            height: 34
                            width: attachmentRow.implicitWidth + 16
                            radius: 8
                            color: Theme.chip
                            border.color: Theme.alpha(Theme.ink, 0.12)
                            Accessible.name: modelData.label
                            Row {
                                id: attachmentRow
                                x: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Icon {
                                    name: "attach_file"
                                    size: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    objectName: "attachmentLabel"
                                    text: attachmentChip.modelData.label
                                    color: Theme.ink
                                    font: Theme.fonts.labelLarge
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                ToolButton {
                                    objectName: "removeAttachment"
                                    width: 24
                                    height: 24
                                    padding: 0
                                    focusPolicy: Qt.NoFocus
                                    Accessible.name: qsTr("Remove")
                                    anchors.verticalCenter: parent.verticalCenter
                                    contentItem: Icon { name: "close"; size: 16; color: Theme.muted }
                                    background: Rectangle {
                                        radius: 12
                                        color: Theme.alpha(Theme.ink, parent.hovered ? 0.1 : 0)
                                    }
                                    onClicked: composeState.removeAttachment(attachmentChip.index)
                                }
                            }
                        }
                    }
                    Rectangle {
                        objectName: "uploadingChip"
                        visible: composeState.uploading
                        height: 34
                        width: uploadRow.implicitWidth + 16
                        radius: 8
                        color: Theme.chip
                        border.color: Theme.alpha(Theme.primary, 0.5)
                        Accessible.name: composeState.uploadName + " …"
                        Row {
                            id: uploadRow
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Spinner {
                                size: 14
                                stroke: 2
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: composeState.uploadName + " … " + Math.round(composeState.uploadProgress * 100) + " %"
                                color: Theme.ink
                                font: Theme.fonts.labelLarge
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
                Text {
                    objectName: "composeError"
                    visible: composeState.error !== ""
                    Layout.fillWidth: true
                    text: composeState.error
                    color: "#FF4D6D"
                    font.weight: 600
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                }
            }
        }

        // Files dragged from the desktop are attached as if chosen in the dialog.
        DropArea {
            id: dropArea
            objectName: "composeDropArea"
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (drop) => {
                if (!drop.hasUrls || composeState.uploading)
                    return;
                drop.acceptProposedAction();
                composeState.filesChosen(drop.urls);
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 6
                visible: dropArea.containsDrag
                color: Theme.alpha(Theme.primary, 0.08)
                radius: 16
                border.color: Theme.primary
                border.width: 2
            }
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "attachDialog"
        title: qsTr("Attach files")
        fileMode: FileDialog.OpenFiles
        onAccepted: composeState.filesChosen(selectedFiles)
    }

    Dialog {
        id: externalDialog
        objectName: "externalDialog"
        property string message
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(440, page.width - 48)
        title: qsTr("Outside email is coming soon")
        padding: 20
        background: Rectangle {
            color: Theme.surface
            radius: 18
            border.color: Theme.colors.dialogBorder
        }
        header: Text {
            text: externalDialog.title
            color: Theme.ink
            font: Theme.fonts.titleLarge
            padding: 20
            bottomPadding: 0
            wrapMode: Text.Wrap
        }
        contentItem: Text {
            objectName: "externalText"
            text: externalDialog.message
            color: Theme.muted
            wrapMode: Text.Wrap
            font: Theme.fonts.bodyMedium
        }
        footer: RowLayout {
            Item { Layout.fillWidth: true }
            HudButton {
                objectName: "externalOk"
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: qsTr("OK")
                onClicked: externalDialog.close()
            }
        }
    }
}
