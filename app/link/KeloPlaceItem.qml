// KeloPlaceItem: one placement, drawn from its view (KeloPlaces::view): the
// content of its type beside a close button, on the item's own gradient when
// it has one. Every text is plain text; pictures come only from addresses the
// view let through; links open through KeloPlaces.open.
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail

Rectangle {
    id: place
    property var view: ({})
    property bool inStrip: true
    property string closeText

    readonly property bool tinted: view.hasBackground === true
    readonly property color ink: tinted ? view.textColor : Theme.ink

    objectName: "kelo-place-" + view.id
    implicitHeight: body.implicitHeight + body.y + (inStrip ? 8 : 14)
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        visible: place.tinted
        radius: place.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: place.tinted ? place.view.bg1 : "transparent" }
            GradientStop { position: 1; color: place.tinted ? place.view.bg2 : "transparent" }
        }
    }

    // A link button: filled (white on a tinted item) or, not `primary`, outlined.
    component LinkButton: Button {
        id: button
        property string address
        property bool primary: true
        property string iconName

        enabled: address !== ""
        focusPolicy: Qt.TabFocus
        leftPadding: 14
        rightPadding: 14
        topPadding: 8
        bottomPadding: 8
        font: Theme.fonts.labelLarge
        Accessible.name: text
        onClicked: KeloPlaces.open(address)
        contentItem: Row {
            spacing: 6
            opacity: button.enabled ? 1 : 0.5
            Icon {
                visible: button.iconName !== ""
                name: button.iconName
                size: 18
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: !button.primary ? place.ink
                       : place.tinted ? Qt.rgba(0, 0, 0, 0.87) : Theme.onPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Rectangle {
            implicitHeight: 36
            radius: 10
            color: !button.primary ? "transparent" : place.tinted ? "white" : Theme.primary
            opacity: button.enabled ? 1 : 0.5
            border.width: button.primary ? (button.visualFocus ? 2 : 0) : 1
            border.color: button.primary ? Theme.ink : Theme.alpha(place.ink, 0.6)
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.ink
                opacity: button.down ? 0.16 : button.hovered ? 0.08 : 0
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    component Heading: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: place.ink
        font.family: Theme.fonts.titleMedium.family
        font.pixelSize: Theme.fonts.titleMedium.pixelSize
        font.weight: Font.Bold
    }

    component Body: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: place.ink
        font: Theme.fonts.bodyMedium
    }

    Column {
        id: body
        x: 14
        y: place.inStrip ? 8 : 18
        width: place.width - 14 - 4 - close.width
        spacing: 6
        bottomPadding: 6

        Heading {
            visible: text !== "" && ["plain", "countdown", "cards", "slider"].includes(place.view.type)
            text: place.view.title
        }
        Body {
            visible: text !== "" && place.view.type === "plain"
            text: place.view.text
        }

        // "image": the picture, fitted; nothing when it cannot be loaded.
        Image {
            objectName: "kelo-place-image-" + place.view.id
            visible: place.view.type === "image" && status === Image.Ready
            width: parent.width
            height: !visible ? 0
                    : place.inStrip ? 110
                    : Math.min(sourceSize.height, width * sourceSize.height / Math.max(1, sourceSize.width))
            source: place.view.type === "image" ? place.view.src : ""
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            asynchronous: true
            Accessible.role: Accessible.Graphic
            Accessible.name: place.view.alt
            TapHandler {
                enabled: place.view.link !== ""
                onTapped: KeloPlaces.open(place.view.link)
            }
            HoverHandler {
                enabled: place.view.link !== ""
                cursorShape: Qt.PointingHandCursor
            }
        }
        Text {
            visible: text !== "" && place.view.type === "image"
            width: parent.width
            text: place.view.caption
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: place.ink
            font: Theme.fonts.bodySmall
        }

        LinkButton {
            objectName: "kelo-place-video-" + place.view.id
            visible: place.view.type === "video"
            text: place.view.title !== "" ? place.view.title : "\u25B6"
            iconName: "play_arrow"
            address: place.view.url
        }

        Loader {
            active: place.view.type === "countdown"
            visible: active
            width: parent.width
            sourceComponent: KeloCountdown {
                objectName: "kelo-place-countdown-" + place.view.id
                until: place.view.until
                after: place.view.after
                color: place.ink
            }
        }

        // "buttons": side by side, wrapping, 8 px apart and 6 px between lines.
        Flow {
            visible: place.view.type === "buttons"
            width: parent.width
            Repeater {
                model: place.view.type === "buttons" ? place.view.buttons : []
                Item {
                    width: choice.implicitWidth + 8
                    height: choice.implicitHeight + 6
                    LinkButton {
                        id: choice
                        objectName: "kelo-place-button-" + place.view.id + "-" + index
                        text: modelData.label
                        address: modelData.url
                        primary: modelData.primary
                    }
                }
            }
        }

        // "cards" and "slider": a row of cards that scrolls sideways.
        ListView {
            objectName: "kelo-place-cards-" + place.view.id
            visible: place.view.type === "cards" || place.view.type === "slider"
            width: parent.width
            height: visible ? (place.inStrip ? 120 : 190) : 0
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: visible ? place.view.cards : []
            delegate: Rectangle {
                id: card
                required property var modelData
                readonly property bool pictured: modelData.img.toString() !== "" && picture.status !== Image.Error
                width: 190
                height: ListView.view.height
                radius: 12
                color: Theme.alpha(place.ink, 0.08)
                border.width: 1
                border.color: Theme.alpha(place.ink, 0.14)

                Column {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 4
                    Image {
                        id: picture
                        visible: card.modelData.img.toString() !== ""
                        width: parent.width
                        height: visible ? Math.max(0, parent.height - (title.visible ? title.height + parent.spacing : 0)) : 0
                        source: card.modelData.img
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        clip: true
                    }
                    Text {
                        visible: !picture.visible && text !== ""
                        text: card.modelData.icon
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        color: place.ink
                    }
                    Text {
                        id: title
                        visible: text !== ""
                        width: parent.width
                        text: card.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: Theme.fonts.titleSmall
                        color: place.ink
                    }
                    Text {
                        visible: !card.pictured && text !== ""
                        width: parent.width
                        text: card.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font: Theme.fonts.bodySmall
                        color: Theme.alpha(place.ink, 0.8)
                    }
                }
                TapHandler {
                    enabled: card.modelData.url !== ""
                    onTapped: KeloPlaces.open(card.modelData.url)
                }
                HoverHandler {
                    enabled: card.modelData.url !== ""
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }

        // "quote": the quotation and its author.
        Text {
            visible: place.view.type === "quote"
            width: parent.width
            text: "\u201C" + place.view.text + "\u201D"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: place.ink
            font.family: Theme.fonts.titleMedium.family
            font.pixelSize: Theme.fonts.titleMedium.pixelSize
            font.weight: Theme.fonts.titleMedium.weight
            font.italic: true
        }
        Text {
            visible: place.view.type === "quote" && place.view.by !== ""
            width: parent.width
            text: "\u2014 " + place.view.by
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: place.ink
            font: Theme.fonts.bodySmall
        }

        LinkButton {
            visible: text !== "" && (place.view.type === "plain" || place.view.type === "countdown")
            text: place.view.label
            address: place.view.url
        }
    }

    Button {
        id: close
        objectName: "kelo-place-close-" + place.view.id
        anchors.right: parent.right
        anchors.rightMargin: 4
        y: body.y - 6
        implicitWidth: 36
        implicitHeight: 36
        padding: 0
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: place.closeText
        onClicked: KeloPlaces.close(place.view.id)
        contentItem: Icon {
            name: "close"
            size: 20
            color: place.ink
        }
        background: Rectangle {
            radius: width / 2
            color: Theme.alpha(place.ink, close.down ? 0.16 : close.hovered ? 0.08 : 0)
            border.width: close.visualFocus ? 1 : 0
            border.color: place.ink
        }
        HudToolTip {
            text: place.closeText
            visible: close.hovered || close.visualFocus
        }
    }
}
