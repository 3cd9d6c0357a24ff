// LoginScreen: the sign-in page shown by the gate while nobody is signed in:
// suite account, its second step, customer account and creating one.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zolmar.Mail

FocusScope {
    id: page
    objectName: "loginScreen"

    LoginScreenState {
        id: loginState
        objectName: "loginState"
        session: App.session
        onCodeRequested: codeField.forceActiveFocus()
        onSignedIn: if (App.navigator.depth > 0) App.navigator.pop(true)
    }

    readonly property bool refused: loginState.addressRefused
    readonly property bool twoStep: loginState.form === LoginScreenState.TwoStep
    readonly property bool creating: loginState.form === LoginScreenState.CreateAccount
    readonly property bool customer: loginState.form === LoginScreenState.Customer

    Component.onCompleted: userField.forceActiveFocus()

    TopBar {
        id: bar
        width: parent.width
        title: qsTr("Sign in")
        back: App.navigator.depth > 0
        onBackClicked: App.navigator.pop()
    }

    HudBackground {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: Math.max(height, card.implicitHeight + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            HudPanel {
                id: card
                objectName: "loginCard"
                strength: 0.8
                padding: 24
                width: Math.min(440, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: Math.max(24, (scroller.height - height) / 2)
                implicitHeight: form.implicitHeight + 48

                ColumnLayout {
                    id: form
                    width: parent.width
                    spacing: 14

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 46
                        implicitHeight: 46
                        HudBox {
                            anchors.fill: parent
                            anchors.margins: -extent
                            radius: 23
                            shadows: Theme.glow("#38BDF8", 0.9)
                        }
                        Icon {
                            objectName: "loginIcon"
                            anchors.fill: parent
                            name: page.twoStep ? "verified_user" : "mail"
                            size: 46
                            color: "#38BDF8"
                        }
                    }

                    Text {
                        objectName: "loginHeading"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: page.twoStep ? qsTr("Two-step verification") : qsTr("Sign in to ZOLMAR Mail")
                        color: Theme.ink
                        font: Theme.fonts.titleLarge
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    ColumnLayout {
                        objectName: "refusedAddress"
                        visible: page.refused
                        Layout.fillWidth: true
                        spacing: 10

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Icon {
                                name: "link_off"
                                size: 22
                                color: "#FF4D6D"
                                Layout.alignment: Qt.AlignTop
                            }
                            Text {
                                objectName: "refusedTitle"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: qsTr("The configured service address is not allowed.")
                                color: "#FF4D6D"
                                font.weight: Font.DemiBold
                                font.pixelSize: 15
                                Accessible.role: Accessible.AlertMessage
                                Accessible.name: text
                            }
                        }
                        Text {
                            objectName: "refusedReason"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: qsTr("It must use https, unless it points to this computer.")
                            color: Theme.ink
                            font: Theme.fonts.bodyMedium
                        }
                        Text {
                            objectName: "refusedValue"
                            visible: App.refusedAddress !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.WrapAnywhere
                            text: App.refusedAddress
                            color: Theme.ink
                            font.family: "monospace"
                            font.pixelSize: 13
                        }
                        Text {
                            objectName: "refusedWhere"
                            Layout.fillWidth: true
                            wrapMode: Text.WrapAnywhere
                            text: qsTr("Set in:") + " " + App.refusedIn
                            color: Theme.muted
                            font: Theme.fonts.bodySmall
                        }
                        Text {
                            objectName: "refusedNothingSent"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: qsTr("Nothing is sent until the address is corrected and the app is started again.")
                            color: Theme.muted
                            font: Theme.fonts.bodySmall
                        }
                    }

                    SegmentedSwitch {
                        objectName: "modeSwitch"
                        visible: !page.twoStep && !page.refused
                        Layout.fillWidth: true
                        value: loginState.mode
                        options: [{ value: "kelo", text: qsTr("ZOLMAR account") },
                                  { value: "customer", text: qsTr("Marto / Stelo account") }]
                        onChosen: value => loginState.mode = value
                    }

                    Text {
                        objectName: "loginHint"
                        visible: !page.refused
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                        text: page.twoStep ? qsTr("Enter the 6-digit code from your authenticator app, or a backup code.")
                            : page.creating ? qsTr("Create your account — it comes with your own mailbox.")
                            : page.customer ? qsTr("Use the account you shop or consult astrologers with — email or phone and password.")
                            : qsTr("Use your ZOLMAR account — the same username and password as the website.")
                    }

                    HudTextField {
                        id: codeField
                        objectName: "codeField"
                        visible: page.twoStep && !page.refused
                        Layout.fillWidth: true
                        label: qsTr("Code")
                        iconName: "pin"
                        inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoPredictiveText
                        text: loginState.code
                        onTextEdited: loginState.code = text
                        onAccepted: loginState.submit()
                    }

                    HudTextField {
                        id: nameField
                        objectName: "nameField"
                        visible: page.creating && !page.refused
                        Layout.fillWidth: true
                        label: qsTr("Name")
                        iconName: "badge"
                        text: loginState.name
                        onTextEdited: loginState.name = text
                        onAccepted: emailField.forceActiveFocus()
                    }
                    HudTextField {
                        id: emailField
                        objectName: "emailField"
                        visible: page.creating && !page.refused
                        Layout.fillWidth: true
                        label: qsTr("Email (optional if phone given)")
                        iconName: "alternate_email"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: loginState.email
                        onTextEdited: loginState.email = text
                        onAccepted: phoneField.forceActiveFocus()
                    }
                    HudTextField {
                        id: phoneField
                        objectName: "phoneField"
                        visible: page.creating && !page.refused
                        Layout.fillWidth: true
                        label: qsTr("Mobile number")
                        iconName: "phone"
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        text: loginState.phone
                        onTextEdited: loginState.phone = text
                        onAccepted: passField.forceActiveFocus()
                    }

                    HudTextField {
                        id: userField
                        objectName: "userField"
                        visible: !page.twoStep && !page.creating && !page.refused
                        Layout.fillWidth: true
                        label: page.customer ? qsTr("Email or mobile") : qsTr("Username")
                        iconName: page.customer ? "alternate_email" : "person"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: loginState.user
                        onTextEdited: loginState.user = text
                        onAccepted: passField.forceActiveFocus()
                    }

                    HudTextField {
                        id: passField
                        objectName: "passField"
                        visible: !page.twoStep && !page.refused
                        Layout.fillWidth: true
                        label: qsTr("Password")
                        iconName: "lock"
                        echoMode: loginState.obscure ? TextInput.Password : TextInput.Normal
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: loginState.pass
                        onTextEdited: loginState.pass = text
                        onAccepted: loginState.submit()
                        trailing: IconButton {
                            objectName: "eyeButton"
                            anchors.centerIn: parent
                            iconName: loginState.obscure ? "visibility" : "visibility_off"
                            iconColor: Theme.muted
                            tip: loginState.obscure ? qsTr("Show password") : qsTr("Hide password")
                            onClicked: loginState.toggleObscure()
                        }
                    }

                    Text {
                        objectName: "errorText"
                        visible: loginState.error !== ""
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr(loginState.error)
                        color: "#FF4D6D"
                        font.weight: Font.DemiBold
                        font.pixelSize: 14
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }

                    HudButton {
                        id: submitButton
                        objectName: "submitButton"
                        visible: !page.refused
                        Layout.fillWidth: true
                        busy: loginState.busy
                        text: page.twoStep ? qsTr("Verify") : page.creating ? qsTr("Create account") : qsTr("Sign in")
                        onClicked: loginState.submit()
                    }

                    Text {
                        objectName: "footerText"
                        visible: !page.customer && !page.creating && !page.refused
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Forgot your password? Reset it on the website.")
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                    TextLink {
                        objectName: "registerToggle"
                        visible: (page.customer || page.creating) && !page.refused
                        Layout.alignment: Qt.AlignHCenter
                        text: loginState.registering ? qsTr("I have an account — sign in") : qsTr("New here? Create an account")
                        onClicked: loginState.toggleRegister()
                    }
                }
            }
        }
    }
}
