// PageFrame: the wrapper every page of the navigator sits in. `page` is the
// QML type name of the page in this module, `properties` its initial values.
// This is the one place where page-wide wrappers go: every page can be zoomed.
import QtQuick

FocusScope {
    id: frame
    property string page
    property var properties: ({})
    readonly property alias item: loader.item

    objectName: "page_" + page

    KeloZoom {
        objectName: "pageZoom"
        anchors.fill: parent
        maxScale: 4.0

        Loader {
            id: loader
            anchors.fill: parent
            focus: true
            Component.onCompleted: setSource(Qt.resolvedUrl(frame.page + ".qml"), frame.properties)
        }
    }
}
