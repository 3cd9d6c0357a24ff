// ConfirmDialog: a yes-or-no question with a title, an optional line of text,
// a "Cancel" text button and a filled button for yes. ask(title) opens it;
// `answered` carries true for the filled button and false for Cancel, Escape
// or a click outside.
//   ConfirmDialog { id: keep; yesText: qsTr("Keep it"); text: qsTr("Keep this one?")
//                   onAnswered: (yes) => state.confirmAddress(yes) }
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Zolmar.Mail

Dialog {
    id: dialog
    property string text
    property string yesText
    property bool _yes: false
    signal answered(bool yes)

    function ask(title) {
        dialog.title = title;
        _yes = false;
        open();
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(420, parent ? parent.width - 48 : 420)
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: answered(_yes)

    background: Rectangle {
        color: Theme.surface
        radius: 18
        border.color: Theme.colors.dialogBorder
    }
    header: Text {
        text: dialog.title
        color: Theme.ink
        font: Theme.fonts.titleLarge
        wrapMode: Text.Wrap
        padding: 20
        bottomPadding: dialog.text === "" ? 8 : 0
    }
    contentItem: Text {
        visible: dialog.text !== ""
        text: dialog.text
        color: Theme.muted
        wrapMode: Text.Wrap
        font: Theme.fonts.bodyMedium
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        TextLink {
            objectName: dialog.objectName + "No"
            Layout.bottomMargin: 16
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
        HudButton {
            objectName: dialog.objectName + "Yes"
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            text: dialog.yesText
            onClicked: {
                dialog._yes = true;
                dialog.close();
            }
        }
    }
}
