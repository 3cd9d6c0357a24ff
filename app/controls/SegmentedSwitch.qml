// SegmentedSwitch: a two-or-more-part switch without check marks. `options` is a
// list of {value, text}; `value` is the chosen one; `chosen(value)` is emitted
// when the user picks a part (Space/Enter on a focused part does the same).
//   SegmentedSwitch { options: [{value: "kelo", text: qsTr("ZOLMAR account")}, ...]
//                     value: state.mode; onChosen: v => state.mode = v }
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Rectangle {
    id: root
    property var options: []
    property string value
    signal chosen(string value)

    implicitHeight: 44
    radius: height / 2
    color: "transparent"
    border.width: 1
    border.color: Theme.colors.segmentBorder
    clip: true

    Row {
        anchors.fill: parent
        Repeater {
            model: root.options
            delegate: Button {
                id: part
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.value

                objectName: "segment_" + modelData.value
                width: root.width / root.options.length
                height: root.height
                focusPolicy: Qt.TabFocus
                checkable: false
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.text
                Accessible.checked: selected
                Accessible.checkable: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: root.chosen(modelData.value)

                contentItem: Text {
                    text: part.modelData.text
                    color: part.selected ? Theme.colors.segmentSelected : Theme.colors.segmentUnselected
                    font: Theme.fonts.labelLarge
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                // The outer parts keep the switch's round ends: their fill runs on
                // under the clip at the inner side.
                background: Item {
                    readonly property color fill: part.selected ? Theme.colors.segmentSelectedFill
                                                                : Theme.alpha(Theme.ink, part.hovered ? 0.05 : 0)
                    readonly property bool first: part.index === 0
                    readonly property bool last: part.index === root.options.length - 1
                    clip: true
                    Rectangle {
                        x: parent.first ? 1 : -height
                        y: 1
                        height: parent.height - 2
                        width: parent.width - 1 + (parent.first && parent.last ? -1 : height)
                                + (!parent.first && !parent.last ? height : 0)
                        radius: parent.first || parent.last ? height / 2 : 0
                        color: parent.fill
                        border.width: part.visualFocus ? 1 : 0
                        border.color: Theme.primary
                    }
                    Rectangle {
                        visible: part.index > 0
                        width: 1
                        height: parent.height
                        color: Theme.colors.segmentBorder
                    }
                }
            }
        }
    }
}
