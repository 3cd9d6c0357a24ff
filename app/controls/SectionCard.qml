// SectionCard: a titled panel grouping one block of a page (`hudPanel` 0.35).
// Header: a 4 x 18 accent bar with a glow, the icon in #38BDF8 and the title in
// upper case; the content (children) below, left-aligned.
//   SectionCard { title: qsTr("Signature"); iconName: "edit"; Layout.fillWidth: true
//                 HudTextField { width: parent.width ... } }
// `title` is already translated by the caller.
import QtQuick
import QtQuick.Layouts
import Zolmar.Mail

HudPanel {
    id: card
    property string title
    property string iconName
    default property alias body: bodyColumn.data
    // Controls at the right end of the header (a refresh button, a progress mark).
    property alias trailing: trailingSlot.data

    strength: 0.35
    padding: 16
    implicitHeight: column.implicitHeight + 32
    implicitWidth: column.implicitWidth + 32
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 14
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            Item {
                implicitWidth: 4
                implicitHeight: 18
                HudBox {
                    anchors.fill: parent
                    anchors.margins: -extent
                    radius: 2
                    shadows: Theme.glow("#38BDF8", 0.5)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 2
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#38BDF8" }
                        GradientStop { position: 1; color: Theme.secondary }
                    }
                }
            }
            Icon {
                name: card.iconName
                visible: card.iconName !== ""
                size: 18
                color: "#38BDF8"
            }
            Text {
                Layout.fillWidth: true
                text: card.title.toUpperCase()
                color: Theme.ink
                font.pixelSize: 14
                font.weight: 800
                font.letterSpacing: 1.1
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: card.title
            }
            Row {
                id: trailingSlot
            }
        }
        Column {
            id: bodyColumn
            Layout.fillWidth: true
            spacing: 8
        }
    }
}
