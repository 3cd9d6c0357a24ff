// KeloPlaceStrip: a raised band of placement items as wide as the window,
// `maxHeight` at most, scrolling when its items need more.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Rectangle {
    id: strip
    property var items: []
    property real maxHeight: 200
    property string closeText
    // A bottom strip casts its shadow upwards.
    property bool shadowAbove: false

    color: Theme.surface
    implicitHeight: Math.min(column.implicitHeight, maxHeight)

    Rectangle {
        // The raised look: a short shade along the edge that faces the page.
        width: parent.width
        height: 4
        y: strip.shadowAbove ? -height : strip.height
        gradient: Gradient {
            GradientStop { position: 0; color: strip.shadowAbove ? "transparent" : "#59000000" }
            GradientStop { position: 1; color: strip.shadowAbove ? "#59000000" : "transparent" }
        }
    }

    Flickable {
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: parent.width
            Repeater {
                model: strip.items
                KeloPlaceItem {
                    width: column.width
                    view: modelData
                    inStrip: true
                    closeText: strip.closeText
                }
            }
        }
    }
}
