// TermsScreen: the mail terms, accepted once before the first mail. Closes
// with true after a successful "I agree", with false from the back button.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "termsScreen"

    TermsScreenState {
        id: termsState
        objectName: "termsState"
        store: App.store
        onDone: accepted => App.navigator.pop(accepted)
    }

    Component.onCompleted: agreeButton.forceActiveFocus()
    Keys.onEscapePressed: App.navigator.pop(false)

    TopBar {
        id: bar
        width: parent.width
        title: qsTr("ZOLMAR Mail terms")
        back: true
        onBackClicked: App.navigator.pop(false)
    }

    HudBackground {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: card.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            HudPanel {
                id: card
                objectName: "termsCard"
                strength: 0.5
                padding: 24
                width: Math.min(620, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 24
                implicitHeight: column.implicitHeight + 48

                ColumnLayout {
                    id: column
                    width: parent.width
                    spacing: 16

                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "verified_user"
                        size: 42
                        color: "#38BDF8"
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Before you send your first mail")
                        color: Theme.ink
                        font: Theme.fonts.titleLarge
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: [
                            QT_TR_NOOP("ZOLMAR Mail is for genuine messages between people on ZOLMAR."),
                            QT_TR_NOOP("Do not send spam, scams, threats, abuse or anything illegal. Mail reported for abuse can lead to your mail being suspended."),
                            QT_TR_NOOP("Your mail is encrypted on our servers. Only you and the people you write to can read it — BCC addresses are seen only by you."),
                            QT_TR_NOOP("Mail stays until you delete it. Trash is emptied after 30 days."),
                            QT_TR_NOOP("For now mail is delivered between ZOLMAR addresses; mail with Gmail, Outlook and others comes later on the same address.")
                        ]
                        delegate: RowLayout {
                            required property string modelData
                            Layout.fillWidth: true
                            spacing: 10
                            Icon {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 1
                                name: "check_circle"
                                size: 18
                                color: "#2BF0A0"
                            }
                            Text {
                                objectName: "termsPoint"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: qsTr(modelData)
                                color: Theme.ink
                                font: Theme.fonts.bodyMedium
                                lineHeightMode: Text.FixedHeight
                                lineHeight: font.pixelSize * 1.4
                            }
                        }
                    }
                    Text {
                        objectName: "termsError"
                        visible: termsState.error !== ""
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: qsTr(termsState.error)
                        color: "#FF4D6D"
                        font: Theme.fonts.bodyMedium
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    HudButton {
                        id: agreeButton
                        objectName: "agreeButton"
                        Layout.fillWidth: true
                        text: qsTr("I agree")
                        enabled: !termsState.busy
                        onClicked: termsState.accept()
                    }
                }
            }
        }
    }
}
