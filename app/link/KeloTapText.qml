// KeloTapText: selectable text in which every web address is underlined, shows
// the hand pointer and opens in the system browser. The text is shown as plain
// text: nothing in it is read as markup.
//   KeloTapText { content: body; font: Theme.fonts.bodyMedium; lineHeight: 1.45 }
import QtQuick
import Zolmar.Mail

TextEdit {
    id: control
    // The text to show (the control's own `text` holds the built rich text).
    property string content
    property real lineHeight: 1.0

    KeloTapTextState {
        id: pieces
        text: control.content
        lineHeight: control.lineHeight
    }

    text: pieces.richText
    textFormat: TextEdit.RichText
    readOnly: true
    selectByMouse: true
    persistentSelection: false
    wrapMode: TextEdit.Wrap
    color: Theme.ink
    selectionColor: Theme.alpha(Theme.primary, 0.4)
    selectedTextColor: Theme.ink
    Accessible.role: Accessible.StaticText
    Accessible.name: content
    onLinkActivated: (link) => pieces._open(link)

    HoverHandler {
        cursorShape: control.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
