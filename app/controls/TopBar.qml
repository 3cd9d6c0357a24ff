// TopBar: the page's top bar: bar colour, no elevation, left-aligned title
// (19 px, weight 800, spacing 1.2) and a 1 px accent line at the bottom.
// `back` shows a back arrow that emits `backClicked`; children go to the
// right-hand action row; `leading` (shown while `leadingShown`) and `titleItem`
// replace the defaults.
//   TopBar { title: qsTr("Settings"); back: true; onBackClicked: App.navigator.pop()
//            IconButton { iconName: "delete"; tip: qsTr("Delete") } }
import QtQuick
import QtQuick.Layouts
import Zolmar.Mail

Rectangle {
    id: bar
    property string title
    property bool back: false
    property alias leading: leadingSlot.data
    // Whether the leading slot takes room; bind it when its content comes and goes.
    property bool leadingShown: leadingSlot.children.length > 0
    property alias titleItem: titleSlot.data
    default property alias actions: actionRow.data
    signal backClicked()

    implicitHeight: 56
    color: Theme.bar

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.back || bar.leadingShown ? 4 : 16
        anchors.rightMargin: 8
        spacing: 4

        IconButton {
            objectName: "backButton"
            visible: bar.back
            iconName: "arrow_back"
            tip: qsTr("Back")
            onClicked: bar.backClicked()
        }
        Row {
            id: leadingSlot
            visible: bar.leadingShown
        }
        Item {
            id: titleSlot
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                visible: titleSlot.children.length === 1
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: bar.title
                elide: Text.ElideRight
                color: Theme.ink
                font: Theme.fonts.topBarTitle
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Row {
            id: actionRow
            spacing: 2
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.colors.topBarBorder
    }
}
