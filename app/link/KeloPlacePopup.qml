// KeloPlacePopup: one placement over the whole window, on a dark veil that
// keeps clicks and the wheel from the page; only the item's close button ends it.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Item {
    id: popup
    property var view: ({})
    property string closeText

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.54)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(parent.width - 36, 520)
        height: Math.min(place.implicitHeight, parent.height - 36)
        radius: 16
        color: Theme.surface
        clip: true

        Flickable {
            anchors.fill: parent
            contentHeight: place.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            KeloPlaceItem {
                id: place
                width: card.width
                view: popup.view
                inStrip: false
                radius: card.radius
                closeText: popup.closeText
            }
        }
    }
}
