// MailApp: the root of the app. The window's first frame holds only the
// progress page the gate starts with, drawn before the controls' QML modules
// and the icon font are loaded; the app frame (AppFrame: navigator, notices)
// is made once that frame has been drawn and shows with the next one.
import QtQuick
import Zolmar.Mail

Rectangle {
    id: root
    objectName: "mailApp"
    color: Theme.background
    implicitWidth: 1100
    implicitHeight: 760

    // Where the gate's own progress indicator will be, so nothing moves.
    Spinner {
        objectName: "startProgress"
        anchors.centerIn: parent
        visible: appFrame.status !== Loader.Ready
    }

    Loader {
        id: appFrame
        anchors.fill: parent
        focus: true
        active: App.firstFrameDrawn
        source: Qt.resolvedUrl("AppFrame.qml")
    }
}
