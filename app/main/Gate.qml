// Gate: the navigator's first page: progress while the saved sign-in is
// restored, the sign-in screen while signed out, the home shell while signed in.
import QtQuick
import Zolmar.Mail

FocusScope {
    id: gatePage
    objectName: "gate"

    GateState {
        id: gate
        objectName: "gateState"
        session: App.session
        store: App.store
        window: gatePage.Window.window
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: gate.page === GateState.Restoring ? restoring
                       : gate.page === GateState.SignedOut ? signIn : home
    }

    Component {
        id: restoring
        Rectangle {
            objectName: "restoring"
            color: Theme.background
            Spinner { anchors.centerIn: parent }
        }
    }
    Component {
        id: signIn
        LoginScreen {}
    }
    Component {
        id: home
        // Takes the keyboard from the sign-in screen it replaces.
        HomeShell { focus: true }
    }
}
