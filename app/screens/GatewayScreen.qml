// GatewayScreen: the owner's outside-mail page: the switches and daily limit,
// the relay, the secret inbound address, the DNS records and a test send, in one
// centred column at most 760 px wide; a spinner while loading and the reason in
// place of the form when loading failed. All state lives in GatewayScreenState.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "gatewayScreen"
    focus: true

    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: App.navigator.pop()

    GatewayScreenState {
        id: gatewayState
        objectName: "gatewayState"
        store: App.store
        navigator: App.navigator
    }

    HudBackground {
        anchors.fill: parent
    }

    TopBar {
        id: bar
        anchors.top: parent.top
        width: parent.width
        title: qsTr("Outside mail")
        back: App.navigator.depth > 0
        onBackClicked: App.navigator.pop()
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Spinner {
            objectName: "gatewayProgress"
            visible: !gatewayState.hasData && gatewayState.error === ""
            anchors.centerIn: parent
        }
        Text {
            objectName: "gatewayError"
            visible: !gatewayState.hasData && gatewayState.error !== ""
            anchors.centerIn: parent
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr(gatewayState.error)
            color: Theme.ink
            font: Theme.fonts.bodyLarge
        }

        Flickable {
            id: flick
            objectName: "gatewayBody"
            visible: gatewayState.hasData
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: Math.min(760, flick.width - 32)
                x: (flick.width - width) / 2
                y: 16
                spacing: 12

                Text {
                    Layout.fillWidth: true
                    text: qsTr("Mail between ZOLMAR users works without this. Switch it on to let people write to and receive from Gmail, Outlook and others on their ZOLMAR address.")
                    color: Theme.muted
                    wrapMode: Text.Wrap
                    font: Theme.fonts.bodySmall
                }

                SectionCard {
                    Layout.fillWidth: true
                    title: qsTr("Switch")
                    iconName: "public"
                    SwitchRow {
                        objectName: "enabledSwitch"
                        width: parent.width
                        title: qsTr("Outside mail is on")
                        subtitle: gatewayState.passwordSet ? qsTr("Relay password saved.")
                                                           : qsTr("Add the relay details below first.")
                        isOn: gatewayState.enabled
                        onSwitched: (on) => gatewayState.enabled = on
                    }
                    SwitchRow {
                        objectName: "customersSwitch"
                        width: parent.width
                        title: qsTr("Marto / Stelo customers may also write outside")
                        isOn: gatewayState.customers
                        onSwitched: (on) => gatewayState.customers = on
                    }
                    HudTextField {
                        objectName: "dailyField"
                        width: parent.width
                        label: qsTr("Outside mails per person per day")
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: gatewayState.daily
                        onTextEdited: gatewayState.daily = text
                    }
                }

                SectionCard {
                    Layout.fillWidth: true
                    title: qsTr("Sending (relay, port 465)")
                    iconName: "outbox"
                    HudTextField {
                        objectName: "hostField"
                        width: parent.width
                        label: qsTr("Relay host") + " (e.g. smtp.sendgrid.net)"
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        text: gatewayState.host
                        onTextEdited: gatewayState.host = text
                    }
                    HudTextField {
                        objectName: "portField"
                        width: parent.width
                        label: qsTr("Port")
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: gatewayState.port
                        onTextEdited: gatewayState.port = text
                    }
                    HudTextField {
                        objectName: "relayUserField"
                        width: parent.width
                        label: qsTr("Relay username")
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: gatewayState.user
                        onTextEdited: gatewayState.user = text
                    }
                    HudTextField {
                        objectName: "relayPasswordField"
                        width: parent.width
                        label: qsTr("Relay password (leave blank to keep)")
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                          | Qt.ImhNoAutoUppercase
                        text: gatewayState.password
                        onTextEdited: gatewayState.password = text
                    }
                }

                HudButton {
                    objectName: "saveGateway"
                    iconName: "check"
                    text: qsTr("Save")
                    enabled: !gatewayState.busy
                    onClicked: gatewayState.save(false)
                }

                SectionCard {
                    Layout.fillWidth: true
                    title: qsTr("Receiving (inbound address)")
                    iconName: "move_to_inbox"
                    Text {
                        width: parent.width
                        text: qsTr("Give this secret address to the receiving service (Cloudflare Email Routing worker, SendGrid Inbound Parse, Mailgun…). It posts each received email here.")
                        color: Theme.muted
                        wrapMode: Text.Wrap
                        font: Theme.fonts.bodySmall
                    }
                    TextEdit {
                        objectName: "inboundUrl"
                        width: parent.width
                        text: gatewayState.inboundUrl !== "" ? gatewayState.inboundUrl : "—"
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAnywhere
                        color: Theme.ink
                        selectionColor: Theme.alpha(Theme.primary, 0.4)
                        font.family: "monospace"
                        font.pixelSize: 12
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        OutlinedButton {
                            objectName: "copyInbound"
                            iconName: "content_copy"
                            text: qsTr("Copy")
                            enabled: gatewayState.inboundUrl !== ""
                            onClicked: gatewayState.copy()
                        }
                        OutlinedButton {
                            objectName: "newSecret"
                            iconName: "refresh"
                            text: qsTr("New secret address")
                            enabled: !gatewayState.busy
                            onClicked: gatewayState.save(true)
                        }
                    }
                }

                SectionCard {
                    Layout.fillWidth: true
                    title: qsTr("DNS records to add at your domain")
                    iconName: "dns"
                    Repeater {
                        model: gatewayState.dnsRecords
                        delegate: TextEdit {
                            required property string modelData
                            required property int index
                            objectName: "dnsRecord_" + index
                            width: parent.width
                            text: modelData
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            color: Theme.ink
                            selectionColor: Theme.alpha(Theme.primary, 0.4)
                            font.family: "monospace"
                            font.pixelSize: 12
                        }
                    }
                    Text {
                        width: parent.width
                        text: qsTr("The values in brackets come from the relay and the receiving service you choose.")
                        color: Theme.muted
                        wrapMode: Text.Wrap
                        font: Theme.fonts.bodySmall
                    }
                }

                SectionCard {
                    Layout.fillWidth: true
                    title: qsTr("Test")
                    iconName: "send"
                    RowLayout {
                        width: parent.width
                        spacing: 8
                        HudTextField {
                            objectName: "testToField"
                            Layout.fillWidth: true
                            label: qsTr("Send a test to (e.g. your Gmail)")
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            text: gatewayState.testTo
                            onTextEdited: gatewayState.testTo = text
                            onAccepted: gatewayState.test()
                        }
                        OutlinedButton {
                            objectName: "sendTest"
                            text: qsTr("Send test")
                            enabled: !gatewayState.busy
                            onClicked: gatewayState.test()
                        }
                    }
                }
            }
        }
    }
}
