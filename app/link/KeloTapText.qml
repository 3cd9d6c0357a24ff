// KeloTapText: selectable text in which every web address is underlined in the
// accent, shows the hand pointer and opens in the system browser. The text is
// plain text: nothing in it is read as markup.
//
// The text lies in blocks of whole lines, one text item each, in a list view
// that covers only the part of the control that is on screen: the page tells
// the control which part that is (viewTop, viewHeight, in the control's own
// coordinates), so a long text costs no more to show than a screenful.
// Selection is the control's own and spans blocks; Ctrl+C copies it as given.
// A drag that selects past the part on screen scrolls `flickable`, the page that
// holds the control, the faster the further the pointer is beyond its edge.
//   KeloTapText { content: body; font: Theme.fonts.bodyMedium; lineHeight: 20.3
//                 viewTop: flick.contentY - y; viewHeight: flick.height; flickable: flick }
import QtQuick
import Zolmar.Mail

Item {
    id: control
    property string content
    property font font
    // Pixel height of each line.
    property real lineHeight: 0
    property color color: Theme.ink
    property color linkColor: Theme.primary
    property real viewTop: 0
    property real viewHeight: height
    property Flickable flickable: null

    readonly property alias hasSelection: pieces.hasSelection
    function selectedText() { return pieces.selectedText(); }

    implicitHeight: blocks.count > 0 ? blocks.contentHeight : 0
    activeFocusOnTab: false
    Accessible.role: Accessible.StaticText
    Accessible.name: content

    KeloTapTextState {
        id: pieces
        lineHeight: control.lineHeight
        linkColor: control.linkColor
        text: control.content
    }

    // The position in the text under a point of the control: {row, position}.
    function hit(x, y) {
        const contentY = blocks.contentY + y - blocks.y;
        let row = blocks.indexAt(0, contentY);
        if (row < 0) {
            if (blocks.count === 0)
                return null;
            const first = blocks.itemAtIndex(0);
            if (y <= 0 || (first && contentY < first.y))
                return { row: 0, position: 0 };
            return { row: blocks.count - 1, position: pieces.blockLength(blocks.count - 1) };
        }
        const item = blocks.itemAtIndex(row);
        return { row: row, position: item.positionAt(x - item.x, contentY - item.y) };
    }
    function linkAt(x, y) {
        const contentY = blocks.contentY + y - blocks.y;
        const item = blocks.itemAt(0, contentY);
        return item ? item.linkAt(x - item.x, contentY - item.y) : "";
    }

    ListView {
        id: blocks
        objectName: "bodyBlocks"
        // The on-screen part of the control; the list lays out only what falls in it.
        readonly property real shownTop: Math.max(0, control.viewTop)
        y: shownTop
        width: control.width
        height: Math.max(0, control.viewTop + control.viewHeight - shownTop)
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        model: pieces
        delegate: TextEdit {
            required property int index
            required property int selectionStart
            required property int selectionEnd
            width: ListView.view.width
            readOnly: true
            selectByMouse: false
            activeFocusOnPress: false
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font: control.font
            color: control.color
            selectionColor: Theme.alpha(Theme.primary, 0.4)
            selectedTextColor: control.color
            function showSelection() { select(selectionStart, selectionEnd); }
            onSelectionStartChanged: showSelection()
            onSelectionEndChanged: showSelection()
            Component.onCompleted: {
                pieces.fill(textDocument, index);
                showSelection();
            }
        }
    }
    // The list scrolls with the page. Laying out what comes into view can move the
    // list's origin, which moves it again once; the guard keeps that from looping.
    property bool _syncing: false
    function _sync() {
        if (_syncing)
            return;
        _syncing = true;
        blocks.contentY = blocks.originY + blocks.shownTop;
        _syncing = false;
    }
    Connections {
        target: blocks
        function onOriginYChanged() { control._sync(); }
        function onShownTopChanged() { control._sync(); }
        function onCountChanged() { control._sync(); }
    }

    // How far a point of the control lies above (negative) or below (positive) the part on screen.
    function _beyond(y) {
        if (y < viewTop)
            return y - viewTop;
        if (y > viewTop + viewHeight)
            return y - viewTop - viewHeight;
        return 0;
    }
    // Extends the selection to a point; a point off screen selects to the edge of what is shown.
    function _selectTo(x, y) {
        const at = hit(x, Math.max(viewTop, Math.min(y, viewTop + viewHeight - 1)));
        if (at)
            pieces.extendSelection(at.row, at.position);
    }

    MouseArea {
        id: mouse
        property bool dragged: false
        // Where the pointer is in the window: the control moves under it while the page scrolls.
        property point scenePoint
        property bool scrolling: false
        anchors.fill: parent
        // A drag selects text; it does not scroll the page.
        preventStealing: true
        hoverEnabled: true
        cursorShape: Qt.IBeamCursor
        onPressed: (event) => {
            control.forceActiveFocus(Qt.MouseFocusReason);
            dragged = false;
            const at = control.hit(event.x, event.y);
            if (at)
                pieces.startSelection(at.row, at.position);
        }
        onPositionChanged: (event) => {
            if (pressed) {
                control._selectTo(event.x, event.y);
                dragged = true;
                scenePoint = mapToItem(null, event.x, event.y);
                scrolling = control.flickable !== null && control._beyond(event.y) !== 0;
            } else {
                cursorShape = control.linkAt(event.x, event.y) !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor;
            }
        }
        onClicked: (event) => {
            const link = dragged ? "" : control.linkAt(event.x, event.y);
            if (link !== "")
                pieces._open(link);
        }
    }

    Timer {
        objectName: "selectionScroll"
        interval: 16
        repeat: true
        running: mouse.pressed && mouse.scrolling
        onTriggered: {
            const page = control.flickable;
            const at = control.mapFromItem(null, mouse.scenePoint.x, mouse.scenePoint.y);
            const beyond = control._beyond(at.y);
            const top = page.originY;
            const bottom = page.originY + Math.max(0, page.contentHeight - page.height);
            const next = Math.max(top, Math.min(bottom, page.contentY + Math.max(-60, Math.min(60, beyond / 2))));
            if (beyond === 0 || next === page.contentY) {
                mouse.scrolling = false;
                return;
            }
            page.contentY = next;
            const now = control.mapFromItem(null, mouse.scenePoint.x, mouse.scenePoint.y);
            control._selectTo(now.x, now.y);
        }
    }

    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Copy) && pieces.hasSelection) {
            pieces.copySelection();
            event.accepted = true;
        } else if (event.matches(StandardKey.SelectAll)) {
            pieces.selectAll();
            event.accepted = true;
        }
    }
    onActiveFocusChanged: if (!activeFocus) pieces.clearSelection()
}
