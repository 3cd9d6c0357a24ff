// KeloHelpButton: the round "🛟" button that opens the help centre as a new page.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Button {
    id: control
    // Suite texts follow the language through KeloLink.lang.
    function rt(text) {
        void KeloLink.lang;
        return KeloLink.rt(text);
    }

    objectName: "keloHelpButton"
    focusPolicy: Qt.TabFocus
    implicitWidth: 48
    implicitHeight: 48
    padding: 0
    Accessible.name: rt("Help & support")
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    onClicked: App.navigator.open("KeloHelpPage")

    contentItem: Text {
        text: "🛟"
        font.pixelSize: 20
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    HudToolTip {
        text: control.rt("Help & support")
        visible: control.hovered || control.visualFocus
    }
    background: Rectangle {
        radius: width / 2
        color: Theme.alpha(Theme.ink, control.down ? 0.14 : control.hovered ? 0.08 : 0)
        border.width: control.visualFocus ? 1 : 0
        border.color: Theme.primary
    }
}
