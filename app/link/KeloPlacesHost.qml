// KeloPlacesHost: puts the service's placements around a page — a strip above
// it, a strip below it (each at most 30 % of the height, scrolling when
// longer) and the first pop-up over everything, until the user closes them.
//   KeloPlacesHost { anchors.fill: parent; KeloZoom { ... } }
import QtQuick
import QtQuick.Layouts
import Zolmar.Mail

Item {
    id: host
    default property alias page: pageArea.data

    KeloPlacesHostState { id: hostState }
    Component.onCompleted: hostState.start()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        KeloPlaceStrip {
            objectName: "kelo-places-top"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            visible: items.length > 0
            items: hostState.topItems
            maxHeight: host.height * 0.3
            closeText: hostState.closeText
            z: 1
        }
        Item {
            id: pageArea
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        KeloPlaceStrip {
            objectName: "kelo-places-bottom"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            visible: items.length > 0
            items: hostState.bottomItems
            maxHeight: host.height * 0.3
            closeText: hostState.closeText
            shadowAbove: true
            z: 1
        }
    }

    Loader {
        anchors.fill: parent
        active: hostState.popupItem.id !== undefined
        sourceComponent: KeloPlacePopup {
            objectName: "kelo-places-popup"
            view: hostState.popupItem
            closeText: hostState.closeText
        }
    }
}
