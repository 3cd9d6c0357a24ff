// KeloTapText: selectable text in which every web address is underlined in the
// accent, shows the hand pointer and opens in the system browser. The text is
// plain text: nothing in it is read as markup.
//
// The text lies in blocks of whole lines, one text item each, and only the
// blocks in the part of the control that is on screen have an item: the page
// tells the control which part that is (viewTop, viewHeight, in the control's
// own coordinates), so a long text costs no more to show than a screenful.
// Selection is the control's own and spans blocks; Ctrl+C copies it as given.
// A drag that selects past the part on screen scrolls `flickable`, the page that
// holds the control, the faster the further the pointer is beyond its edge; the
// page also follows when blocks laid out above what is on screen turn out taller
// or shorter than estimated, so what is on screen stays put.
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

    implicitHeight: pieces.contentHeight
    activeFocusOnTab: false
    Accessible.role: Accessible.StaticText
    Accessible.name: content

    KeloTapTextState {
        id: pieces
        lineHeight: control.lineHeight
        linkColor: control.linkColor
        font: control.font
        width: control.width
        viewTop: control.viewTop
        viewHeight: control.viewHeight
        text: control.content
        // Never above the top of the page, where there is nothing to show.
        onShifted: (delta) => {
            const page = control.flickable;
            if (page)
                page.contentY = Math.max(page.originY, page.contentY + delta);
        }
    }

    // The item of a block, if it is on screen.
    function _item(row) {
        const at = row - pieces.firstShown;
        return at >= 0 && at < shown.count ? shown.itemAt(at) : null;
    }

    // The position in the text under a point of the control: {row, position}.
    function hit(x, y) {
        const count = pieces.blockCount();
        if (count === 0)
            return null;
        if (y < 0)
            return { row: 0, position: 0 };
        if (y >= pieces.contentHeight)
            return { row: count - 1, position: pieces.blockLength(count - 1) };
        const row = pieces.blockAtY(y);
        const item = _item(row);
        if (!item)
            return { row: row, position: 0 };
        return { row: row, position: item.positionAt(x, y - pieces.blockTop(row)) };
    }
    function linkAt(x, y) {
        if (y < 0 || y >= pieces.contentHeight)
            return "";
        const row = pieces.blockAtY(y);
        const item = _item(row);
        return item ? item.linkAt(x, y - pieces.blockTop(row)) : "";
    }

    Column {
        id: blocks
        objectName: "bodyBlocks"
        y: pieces.shownTop
        width: control.width
        Repeater {
            id: shown
            model: pieces
            delegate: TextEdit {
                required property int block
                required property int selectionStart
                required property int selectionEnd
                width: pieces.width
                readOnly: true
                selectByMouse: false
                activeFocusOnPress: false
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font: control.font
                color: control.color
                selectionColor: Theme.alpha(Theme.primary, 0.4)
                selectedTextColor: control.color
                // Heights passed on while the block is put in are not its own.
                property bool filled: false
                function showSelection() { select(selectionStart, selectionEnd); }
                onSelectionStartChanged: showSelection()
                onSelectionEndChanged: showSelection()
                onImplicitHeightChanged: if (filled) pieces.measured(block, implicitHeight)
                onWidthChanged: if (filled) pieces.measured(block, implicitHeight)
                Component.onCompleted: {
                    pieces.fill(textDocument, block);
                    filled = true;
                    pieces.measured(block, implicitHeight);
                    showSelection();
                }
            }
        }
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
