// KeloSectionHeader: the header of one section of the suite apps page: its
// emoji, title and a badge counting the apps listed under it, with the
// section's description below. `section` is {emoji, title, about}, translated.
//   KeloSectionHeader { section: modelData; count: modelData.count }
import QtQuick
import QtQuick.Layouts
import Zolmar.Mail

ColumnLayout {
    id: header
    property var section: ({})
    property int count: 0

    spacing: 2
    Accessible.role: Accessible.Heading
    Accessible.name: section.title || ""

    RowLayout {
        spacing: 8
        Emoji {
            text: header.section.emoji || ""
            size: 20
        }
        Text {
            objectName: "sectionTitle"
            Layout.maximumWidth: header.width - 28 - countBadge.width - 16
            text: header.section.title || ""
            elide: Text.ElideRight
            color: Theme.ink
            font.family: Theme.fonts.titleMedium.family
            font.pixelSize: Theme.fonts.titleMedium.pixelSize > 0 ? Theme.fonts.titleMedium.pixelSize : 16
            font.weight: 700
        }
        Rectangle {
            id: countBadge
            objectName: "sectionCount"
            readonly property int count: header.count
            implicitWidth: Math.max(24, countText.implicitWidth + 14)
            implicitHeight: 20
            radius: 10
            color: Theme.alpha(Theme.primary, 0.22)
            Text {
                id: countText
                anchors.centerIn: parent
                text: header.count
                color: Theme.ink
                font.pixelSize: 12
                font.weight: 600
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        text: header.section.about || ""
        wrapMode: Text.Wrap
        color: Theme.muted
        font: Theme.fonts.bodySmall
    }
}
