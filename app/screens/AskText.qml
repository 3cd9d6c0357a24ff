// AskText: the one-line prompt dialog (`askText`). ask(title, label, initial)
// opens it; `answered` then carries the text as typed (untrimmed: callers trim)
// or null when the dialog was cancelled or dismissed.
//   AskText { id: ask; onAnswered: (text) => { if (text !== null) state.createLabel(text) } }
//   ask.ask(qsTr("New label"), qsTr("Label name"))
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Zolmar.Mail

Dialog {
    id: dialog
    property string label
    property bool _answered: false
    signal answered(var text)

    function ask(title, label, initial) {
        dialog.title = title;
        dialog.label = label;
        field.text = initial === undefined ? "" : initial;
        _answered = false;
        open();
    }
    function _finish(text) {
        if (_answered)
            return;
        _answered = true;
        close();
        answered(text);
    }

    objectName: "askText"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(420, parent ? parent.width - 48 : 420)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: field.forceActiveFocus()
    onClosed: _finish(null)

    background: Rectangle {
        color: Theme.surface
        radius: 18
        border.color: Theme.colors.dialogBorder
    }
    header: Text {
        text: dialog.title
        color: Theme.ink
        font: Theme.fonts.titleLarge
        padding: 20
        bottomPadding: 0
    }
    contentItem: HudTextField {
        id: field
        objectName: "askTextField"
        label: dialog.label
        onAccepted: dialog._finish(text)
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        TextLink {
            objectName: "askTextCancel"
            Layout.bottomMargin: 16
            text: qsTr("Cancel")
            onClicked: dialog._finish(null)
        }
        HudButton {
            objectName: "askTextSave"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            text: qsTr("Save")
            onClicked: dialog._finish(field.text)
        }
    }
}
