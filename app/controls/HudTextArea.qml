// HudTextArea: the outlined multi-line field: between `minLines` and `maxLines`
// lines high (it scrolls beyond), with the theme's fill, a 12 px radius, an
// outline that turns accent (1.6 px) with focus and a label above the text.
//   HudTextArea { label: qsTr("Signature (added to new mail)"); text: state.signature
//                 onTextChanged: state.signature = text }
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

ScrollView {
    id: box
    property string label
    property alias text: area.text
    property alias area: area
    property int minLines: 2
    property int maxLines: 6
    readonly property real lineHeight: fontMetrics.lineSpacing

    implicitHeight: Math.max(minLines, Math.min(maxLines, area.lineCount)) * lineHeight + area.topPadding
                    + area.bottomPadding
    clip: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    background: Rectangle {
        radius: 12
        color: Theme.fieldFill
        border.width: area.activeFocus ? 1.6 : 1
        border.color: area.activeFocus ? Theme.primary : Theme.outline
        Text {
            text: box.label
            x: 12
            y: 7
            width: parent.width - 24
            elide: Text.ElideRight
            color: area.activeFocus ? Theme.primary : Theme.muted
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
    }

    FontMetrics {
        id: fontMetrics
        font: area.font
    }

    TextArea {
        id: area
        wrapMode: TextArea.Wrap
        color: Theme.ink
        selectionColor: Theme.alpha(Theme.primary, 0.4)
        selectedTextColor: Theme.ink
        font: Theme.fonts.bodyLarge
        leftPadding: 12
        rightPadding: 12
        topPadding: 26
        bottomPadding: 10
        Accessible.name: box.label
        Accessible.description: box.label
        background: null
    }
}
