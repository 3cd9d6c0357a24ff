// HudTextField: the theme's text field: filled, 12 px radius, outline that turns
// accent (1.6 px) with focus, a leading icon and a label that floats to the top
// once the field has focus or text; the label keeps the muted colour throughout.
// A field with a `hint` instead of a label shows it only while empty, in place.
// `trailing` takes an optional end item.
//   HudTextField { label: qsTr("Username"); iconName: "person"; text: state.user
//                  onTextEdited: state.user = text; onAccepted: next.forceActiveFocus() }
//   HudTextField { hint: qsTr("Search mail"); iconName: "search" }
// The label (or hint) is also the field's accessible name.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

TextField {
    id: field
    property string label
    property string hint
    property string iconName
    property alias trailing: trailingSlot.data
    readonly property bool floating: activeFocus || text.length > 0 || preeditText.length > 0

    implicitHeight: label !== "" ? 58 : 48
    leftPadding: iconName !== "" ? 48 : 12
    rightPadding: trailingSlot.children.length > 0 ? 48 : 12
    topPadding: label !== "" ? 24 : 12
    bottomPadding: label !== "" ? 8 : 12
    placeholderText: hint
    color: Theme.ink
    selectionColor: Theme.alpha(Theme.primary, 0.4)
    selectedTextColor: Theme.ink
    placeholderTextColor: Theme.muted
    font: Theme.fonts.bodyLarge
    Accessible.name: label !== "" ? label : hint
    Accessible.description: Accessible.name

    background: Rectangle {
        radius: 12
        color: Theme.fieldFill
        border.width: field.activeFocus ? 1.6 : 1
        border.color: field.activeFocus ? Theme.primary : Theme.outline

        Icon {
            visible: field.iconName !== ""
            name: field.iconName
            size: 22
            color: field.activeFocus ? Theme.primary : Theme.muted
            x: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: floatingLabel
            objectName: "fieldLabel"
            visible: field.label !== ""
            text: field.label
            x: field.leftPadding
            width: parent.width - field.leftPadding - field.rightPadding
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: field.floating ? 12 : 16
            font.weight: field.floating ? Font.DemiBold : Font.Normal
            y: field.floating ? 7 : (parent.height - height) / 2
            Behavior on y { NumberAnimation { duration: 120 } }
        }
    }

    // The caret blinks for a few seconds after the field's last change (focus,
    // typing, moving), then stays lit: the built-in one blinks for as long as the
    // field has the focus, and keeps an idle window drawing.
    cursorDelegate: Rectangle {
        id: caret
        readonly property int blinksBeforeRest: 10
        property bool lit: true
        property int blinks: 0
        function wake() {
            blinks = 0;
            lit = true;
            if (blink.running)
                blink.restart();
        }
        width: 2
        color: field.color
        visible: field.cursorVisible && lit
        Timer {
            id: blink
            interval: Math.max(1, Qt.styleHints.cursorFlashTime / 2)
            repeat: true
            running: field.cursorVisible && Qt.styleHints.cursorFlashTime > 0 && caret.blinks < caret.blinksBeforeRest
            onRunningChanged: caret.lit = true
            onTriggered: {
                caret.lit = !caret.lit;
                ++caret.blinks;
            }
        }
        Connections {
            target: field
            function onCursorPositionChanged() { caret.wake(); }
            function onTextChanged() { caret.wake(); }
            function onActiveFocusChanged() { caret.wake(); }
        }
    }

    // Above the text input, not in the background, so its buttons take the clicks.
    Item {
        id: trailingSlot
        width: 48
        height: parent.height
        anchors.right: parent.right
    }
}
