// PageFrame: the wrapper every page of the navigator sits in. `page` is the
// QML type name of the page in this module, `properties` its initial values.
// This is the one place where page-wide wrappers go: every page can be zoomed,
// inside the service's placements (strips above and below, pop-ups).
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

FocusScope {
    id: frame
    property string page
    property var properties: ({})
    readonly property alias item: loader.item

    objectName: "page_" + page

    // The page on top takes the keyboard, however it was opened or returned to.
    StackView.onActivated: forceActiveFocus()
    // Escape is the back action of every page above the first (after the page's
    // own popups and fields have had their say).
    Keys.onEscapePressed: (event) => {
        if (App.navigator.depth > 0 && StackView.index > 0)
            App.navigator.pop();
        else
            event.accepted = false;
    }

    KeloPlacesHost {
        objectName: "pagePlaces"
        anchors.fill: parent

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
}
