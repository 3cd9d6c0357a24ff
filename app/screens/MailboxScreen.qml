// MailboxScreen: the conversations of the store's current folder or label, with
// search, paging, stars, swipes to archive or trash, and the empty-trash dialog.
// All state lives in MailboxScreenState; this view only draws it and reports input.
// Keys (outside text fields): j/k or the arrows move, Enter opens, "/" searches.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Zolmar.Mail

FocusScope {
    id: screen
    objectName: "mailboxScreen"
    focus: true

    readonly property color accent: "#38BDF8"
    readonly property color amber: "#FFB23F"
    readonly property real pullDistance: 72
    // Empty space below the last row, so that the shell's floating button never covers a row.
    property real endSpace: 90

    MailboxScreenState {
        id: mailboxState
        objectName: "mailboxState"
        store: App.store
        session: App.session
        navigator: App.navigator
    }

    Keys.onPressed: (event) => handleKey(event)

    // The shell hands over the keys nobody else took, wherever the focus is.
    function handleKey(event) {
        if (search.activeFocus)
            return;
        if (event.text === "/") {
            search.forceActiveFocus();
            event.accepted = true;
        } else if (event.key === Qt.Key_J || event.key === Qt.Key_Down) {
            list.incrementCurrentIndex();
            event.accepted = true;
        } else if (event.key === Qt.Key_K || event.key === Qt.Key_Up) {
            list.decrementCurrentIndex();
            event.accepted = true;
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && list.currentItem) {
            mailboxState.open(list.currentItem.threadId);
            event.accepted = true;
        }
    }
    // Gives the keyboard back to the list (and its shortcuts), away from any field.
    function takeKeyboard() {
        keys.forceActiveFocus();
    }

    // Holds the keyboard for the shortcuts above. Not the list: its rows come and go
    // with every reload, and the keyboard would go with a row that goes.
    Item {
        id: keys
        objectName: "mailboxKeys"
        focus: true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            implicitHeight: search.implicitHeight

            HudTextField {
                id: search
                objectName: "searchField"
                anchors.fill: parent
                rightPadding: mailboxState.q !== "" ? 52 : 12
                hint: qsTr("Search mail")
                iconName: "search"
                inputMethodHints: Qt.ImhNoPredictiveText
                // Handled here rather than on `accepted`: the field lets the key go on to the
                // screen, where Enter would then open the selected row.
                function submit() {
                    mailboxState.submitSearch(text);
                    screen.takeKeyboard();
                }
                Keys.onReturnPressed: submit()
                Keys.onEnterPressed: submit()
                Keys.onEscapePressed: screen.takeKeyboard()
            }
            // Above the field rather than inside it, so the field does not take its clicks.
            IconButton {
                objectName: "clearSearch"
                visible: mailboxState.q !== ""
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                tip: qsTr("Clear")
                onClicked: {
                    search.text = "";
                    mailboxState.clearSearch();
                }
            }
        }

        RowLayout {
            objectName: "heading"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.preferredHeight: 40
            spacing: 8
            Icon {
                visible: mailboxState.headingIcon !== ""
                name: mailboxState.headingIcon
                size: 18
                color: screen.accent
            }
            Text {
                objectName: "headingTitle"
                Layout.fillWidth: true
                text: mailboxState.title
                elide: Text.ElideRight
                color: Theme.ink
                font.family: Theme.fonts.labelLarge.family
                font.pixelSize: Theme.fonts.labelLarge.pixelSize > 0 ? Theme.fonts.labelLarge.pixelSize : 14
                font.weight: 800
                font.letterSpacing: 1.1
                font.capitalization: Font.AllUppercase
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextLink {
                objectName: "emptyTrash"
                visible: mailboxState.canEmptyTrash
                text: qsTr("Empty Trash")
                onClicked: emptyTrashDialog.open()
            }
        }

        Rectangle {
            objectName: "offlineStrip"
            visible: mailboxState.offline
            Layout.fillWidth: true
            implicitHeight: offlineText.implicitHeight + 12
            color: Theme.alpha(screen.amber, 0.15)
            Text {
                id: offlineText
                anchors.centerIn: parent
                width: parent.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("No internet — showing the copy saved on this device.")
                color: Theme.ink
                font: Theme.fonts.bodySmall
            }
        }

        RowLayout {
            objectName: "errorRow"
            visible: mailboxState.error !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 8
            Text {
                objectName: "errorText"
                Layout.fillWidth: true
                text: qsTr(mailboxState.error)
                color: screen.amber
                wrapMode: Text.Wrap
                font: Theme.fonts.bodyMedium
            }
            TextLink {
                objectName: "tryAgain"
                text: qsTr("Try again")
                onClicked: mailboxState.reload()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Spinner {
                objectName: "listProgress"
                visible: mailboxState.loading
                anchors.centerIn: parent
            }

            // Pull-to-refresh: dragging the list or the empty state down past the
            // top and letting go runs the reload; this spinner stays until it ends.
            Spinner {
                objectName: "refreshSpinner"
                z: 2
                visible: mailboxState.refreshing || pulled > 8
                readonly property real pulled: Math.max(0, -(activeFlickable.contentY - activeFlickable.originY))
                readonly property Flickable activeFlickable: list.visible ? list : emptyFlick
                anchors.horizontalCenter: parent.horizontalCenter
                y: 8
                size: 28
                stroke: 2.5
                opacity: mailboxState.refreshing ? 1 : Math.min(1, pulled / screen.pullDistance)
            }

            ListView {
                id: list
                objectName: "threadList"
                anchors.fill: parent
                visible: !mailboxState.loading && count > 0
                model: mailboxState.items
                keyNavigationEnabled: false
                highlightFollowsCurrentItem: false
                currentIndex: -1
                boundsBehavior: Flickable.DragOverBounds
                reuseItems: true
                cacheBuffer: 400
                ScrollBar.vertical: ScrollBar {}

                onContentYChanged: mailboxState.scrolled(contentHeight + originY - (contentY + height))
                onDragEnded: if (-(contentY - originY) > screen.pullDistance) mailboxState.refresh()
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)

                // Qt's SwipeDelegate cannot be shut again once swiped open: after its close()
                // (with the instant settling used here) it ignores the release of every later
                // swipe, which leaves the row half open. So a row is never shut: one swiped open
                // and refused springs back as a new row, and a reused slot whose row was swiped
                // open (its thread archived or trashed) gets a new row too.
                delegate: Item {
                    id: slot
                    required property int index
                    required property var threadId
                    required property string title
                    required property string subject
                    required property string snippet
                    required property string time
                    required property bool unread
                    required property bool starred
                    required property bool draft
                    required property bool attachments
                    required property string avatarName
                    required property var chips

                    width: ListView.view.width
                    implicitHeight: rowLoader.implicitHeight
                    height: implicitHeight
                    function renew() {
                        if (rowLoader.item && rowLoader.item.swipe.position !== 0) {
                            rowLoader.active = false;
                            rowLoader.active = true;
                        }
                    }
                    ListView.onReused: renew()

                    Loader {
                        id: rowLoader
                        width: parent.width
                        sourceComponent: threadRow
                    }

                    Component {
                        id: threadRow
                        SwipeDelegate {
                            id: row
                            objectName: "threadRow_" + slot.threadId
                            width: slot.width
                            padding: 0
                            focusPolicy: Qt.NoFocus
                            Accessible.name: slot.title + ", " + slot.subject
                            swipe.enabled: mailboxState.swipeable
                            swipe.left: SwipeBackground {
                                objectName: "swipeArchive"
                                uncovered: row.swipe.position > 0
                                height: row.height
                                width: row.width
                                iconName: "archive"
                                label: qsTr("Archive")
                                tone: "#2BF0A0"
                            }
                            swipe.right: SwipeBackground {
                                objectName: "swipeDelete"
                                uncovered: row.swipe.position < 0
                                height: row.height
                                width: row.width
                                iconName: "delete"
                                label: qsTr("Delete")
                                tone: "#FF4D6D"
                                alignRight: true
                            }
                            // A released swipe settles at once rather than through the style's slide.
                            swipe.transition: null
                            swipe.onCompleted: {
                                const rightwards = swipe.position > 0;
                                // The row leaves, or springs back, once the release is over: a row
                                // taken away while still pressed would keep the press.
                                if (mailboxState.swipeAccepted(rightwards))
                                    Qt.callLater(mailboxState.swiped, slot.threadId, rightwards);
                                else
                                    Qt.callLater(slot.renew);
                            }
                            onClicked: {
                                list.currentIndex = slot.index;
                                mailboxState.open(slot.threadId);
                            }

                            background: Rectangle {
                                color: slot.ListView.isCurrentItem ? Theme.colors.listSelectedRow
                                     : Theme.alpha(Theme.ink, row.down ? 0.08 : row.hovered ? 0.04 : 0)
                                Rectangle {
                                    anchors.bottom: parent.bottom
                                    width: parent.width
                                    height: 1
                                    visible: slot.index < list.count - 1
                                    color: Theme.alpha(Theme.colors.divider, 0.25)
                                }
                            }

                            contentItem: RowLayout {
                                spacing: 12
                                Item { Layout.preferredWidth: 4 }
                                Avatar {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 12
                                    name: slot.avatarName
                                    size: 40
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 10
                                    Layout.bottomMargin: 10
                                    spacing: 2
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 6
                                        Text {
                                            objectName: "rowTitle"
                                            Layout.fillWidth: true
                                            text: slot.title
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                            color: slot.draft ? "#FF4D6D" : Theme.ink
                                            font.family: Theme.fonts.bodyLarge.family
                                            font.pixelSize: 15
                                            font.weight: slot.unread ? 800 : 500
                                        }
                                        Icon {
                                            visible: slot.attachments
                                            name: "attach_file"
                                            size: 15
                                            color: Theme.muted
                                        }
                                        Text {
                                            text: slot.time
                                            color: slot.unread ? screen.accent : Theme.muted
                                            font.family: Theme.fonts.bodySmall.family
                                            font.pixelSize: Theme.fonts.bodySmall.pixelSize > 0 ? Theme.fonts.bodySmall.pixelSize : 12
                                            font.weight: slot.unread ? 800 : 400
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: slot.subject
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: Theme.ink
                                        font.family: Theme.fonts.bodyMedium.family
                                        font.pixelSize: 14
                                        font.weight: slot.unread ? 800 : 500
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: slot.snippet
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: Theme.muted
                                        font: Theme.fonts.bodySmall
                                    }
                                    Flow {
                                        visible: slot.chips.length > 0
                                        Layout.fillWidth: true
                                        Layout.topMargin: 4
                                        spacing: 4
                                        Repeater {
                                            model: slot.chips
                                            delegate: Rectangle {
                                                required property var modelData
                                                width: chipText.implicitWidth + 12
                                                height: chipText.implicitHeight + 4
                                                radius: 6
                                                color: Theme.alpha(modelData.color, 0.2)
                                                Text {
                                                    id: chipText
                                                    anchors.centerIn: parent
                                                    text: modelData.name
                                                    color: modelData.color
                                                    font.pixelSize: 11
                                                    font.weight: 700
                                                }
                                            }
                                        }
                                    }
                                }
                                IconButton {
                                    objectName: "star"
                                    Layout.alignment: Qt.AlignVCenter
                                    Layout.rightMargin: 8
                                    implicitWidth: 40
                                    implicitHeight: 40
                                    focusPolicy: Qt.NoFocus
                                    iconName: slot.starred ? "star" : "star_border"
                                    iconColor: slot.starred ? "#FBBF24" : Theme.muted
                                    tip: slot.starred ? qsTr("Unstar") : qsTr("Star")
                                    onClicked: mailboxState.star(slot.threadId)
                                }
                            }
                        }
                    }
                }

                footer: Column {
                    width: ListView.view ? ListView.view.width : 0
                    Item {
                        visible: mailboxState.hasMore
                        width: parent.width
                        height: 56
                        Spinner {
                            objectName: "moreProgress"
                            anchors.centerIn: parent
                            size: 24
                            stroke: 2.5
                        }
                    }
                    Item {
                        width: parent.width
                        height: screen.endSpace
                    }
                }
            }

            Flickable {
                id: emptyFlick
                objectName: "emptyState"
                anchors.fill: parent
                visible: !mailboxState.loading && list.count === 0
                contentWidth: width
                contentHeight: Math.max(height, empty.implicitHeight)
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (-(contentY - originY) > screen.pullDistance) mailboxState.refresh()
                EmptyState {
                    id: empty
                    anchors.centerIn: parent
                    iconName: mailboxState.emptyIcon
                    text: mailboxState.emptyText
                }
            }
        }
    }

    component SwipeBackground: Rectangle {
        property string iconName
        property string label
        property color tone
        property bool alignRight: false
        // The swipe leaves its band shown after the row is shut again; the row's own
        // background is see-through, so the band would tint the row. Drawn only while uncovered.
        property bool uncovered: false
        opacity: uncovered ? 1 : 0
        color: Theme.alpha(tone, 0.25)
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: alignRight ? undefined : parent.left
            anchors.right: alignRight ? parent.right : undefined
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 6
            Icon {
                name: iconName
                size: 22
                color: tone
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: label
                color: tone
                font: Theme.fonts.labelLarge
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Dialog {
        id: emptyTrashDialog
        objectName: "emptyTrashDialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(400, screen.width - 48)
        title: qsTr("Empty Trash?")
        padding: 20
        background: Rectangle {
            color: Theme.surface
            radius: 18
            border.color: Theme.colors.dialogBorder
        }
        header: Text {
            text: emptyTrashDialog.title
            color: Theme.ink
            font: Theme.fonts.titleLarge
            padding: 20
            bottomPadding: 0
        }
        contentItem: Text {
            text: qsTr("Everything in Trash will be deleted for good.")
            color: Theme.muted
            wrapMode: Text.Wrap
            font: Theme.fonts.bodyMedium
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            TextLink {
                objectName: "cancelEmptyTrash"
                text: qsTr("Cancel")
                onClicked: emptyTrashDialog.reject()
            }
            HudButton {
                objectName: "confirmEmptyTrash"
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: qsTr("Delete forever")
                onClicked: emptyTrashDialog.accept()
            }
        }
        onAccepted: mailboxState.emptyTrash()
    }
}
