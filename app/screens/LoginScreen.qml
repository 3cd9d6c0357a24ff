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
        id: state
        objectName: "loginState"
        session: App.session
        onCodeRequested: codeField.forceActiveFocus()
        onSignedIn: if (App.navigator.depth > 0) App.navigator.pop(true)
    }

    readonly property bool twoStep: state.form === LoginScreenState.TwoStep
    readonly property bool creating: state.form === LoginScreenState.CreateAccount
    readonly property bool customer: state.form === LoginScreenState.Customer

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

                    SegmentedSwitch {
                        objectName: "modeSwitch"
                        visible: !page.twoStep
                        Layout.fillWidth: true
                        value: state.mode
                        options: [{ value: "kelo", text: qsTr("ZOLMAR account") },
                                  { value: "customer", text: qsTr("Marto / Stelo account") }]
                        onChosen: value => state.mode = value
                    }

                    Text {
                        objectName: "loginHint"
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
                        visible: page.twoStep
                        Layout.fillWidth: true
                        label: qsTr("Code")
                        iconName: "pin"
                        inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoPredictiveText
                        text: state.code
                        onTextEdited: state.code = text
                        onAccepted: state.submit()
                    }

                    HudTextField {
                        id: nameField
                        objectName: "nameField"
                        visible: page.creating
                        Layout.fillWidth: true
                        label: qsTr("Name")
                        iconName: "badge"
                        text: state.name
                        onTextEdited: state.name = text
                        onAccepted: emailField.forceActiveFocus()
                    }
                    HudTextField {
                        id: emailField
                        objectName: "emailField"
                        visible: page.creating
                        Layout.fillWidth: true
                        label: qsTr("Email (optional if phone given)")
                        iconName: "alternate_email"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: state.email
                        onTextEdited: state.email = text
                        onAccepted: phoneField.forceActiveFocus()
                    }
                    HudTextField {
                        id: phoneField
                        objectName: "phoneField"
                        visible: page.creating
                        Layout.fillWidth: true
                        label: qsTr("Mobile number")
                        iconName: "phone"
                        inputMethodHints: Qt.ImhDialableCharactersOnly
                        text: state.phone
                        onTextEdited: state.phone = text
                        onAccepted: passField.forceActiveFocus()
                    }

                    HudTextField {
                        id: userField
                        objectName: "userField"
                        visible: !page.twoStep && !page.creating
                        Layout.fillWidth: true
                        label: page.customer ? qsTr("Email or mobile") : qsTr("Username")
                        iconName: page.customer ? "alternate_email" : "person"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: state.user
                        onTextEdited: state.user = text
                        onAccepted: passField.forceActiveFocus()
                    }

                    HudTextField {
                        id: passField
                        objectName: "passField"
                        visible: !page.twoStep
                        Layout.fillWidth: true
                        label: qsTr("Password")
                        iconName: "lock"
                        echoMode: state.obscure ? TextInput.Password : TextInput.Normal
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                        text: state.pass
                        onTextEdited: state.pass = text
                        onAccepted: state.submit()
                        trailing: IconButton {
                            objectName: "eyeButton"
                            anchors.centerIn: parent
                            iconName: state.obscure ? "visibility" : "visibility_off"
                            iconColor: Theme.muted
                            tip: state.obscure ? qsTr("Show password") : qsTr("Hide password")
                            onClicked: state.toggleObscure()
                        }
                    }

                    Text {
                        objectName: "errorText"
                        visible: state.error !== ""
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr(state.error)
                        color: "#FF4D6D"
                        font.weight: Font.DemiBold
                        font.pixelSize: 14
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }

                    HudButton {
                        id: submitButton
                        objectName: "submitButton"
                        Layout.fillWidth: true
                        busy: state.busy
                        text: page.twoStep ? qsTr("Verify") : page.creating ? qsTr("Create account") : qsTr("Sign in")
                        onClicked: state.submit()
                    }

                    Text {
                        objectName: "footerText"
                        visible: !page.customer && !page.creating
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("Forgot your password? Reset it on the website.")
                        color: Theme.muted
                        font: Theme.fonts.bodySmall
                    }
                    TextLink {
                        objectName: "registerToggle"
                        visible: page.customer || page.creating
                        Layout.alignment: Qt.AlignHCenter
                        text: state.registering ? qsTr("I have an account — sign in") : qsTr("New here? Create an account")
                        onClicked: state.toggleRegister()
                    }
                }
            }
        }
    }
}
