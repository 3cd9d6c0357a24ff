// AppFrame: the app frame below the root: the page navigator (first page: the
// gate), the short notices at the bottom of the window, and the one wrapper
// round every page (PageFrame). Pages are pushed and popped through App.navigator only.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

FocusScope {
    id: appFrame
    objectName: "appFrame"
    focus: true

    StackView {
        id: stack
        objectName: "navigator"
        anchors.fill: parent
        focus: true
        Component.onCompleted: push(frame, { page: "Gate" }, StackView.Immediate)

        pushEnter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
        pushExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 150 } }
        popEnter: Transition { NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 150 } }
        popExit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }
    }

    Component {
        id: frame
        PageFrame {}
    }

    Connections {
        target: App.navigator
        function onPushRequested(page, properties) {
            stack.push(frame, { page: page, properties: properties });
        }
        function onPopRequested(count) {
            for (let i = 0; i < count && stack.depth > 1; ++i)
                stack.pop();
        }
    }

    KeloUpdateDialog {}

    NoticeBar {
        navigator: App.navigator
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 640)
        z: 10
    }
}
