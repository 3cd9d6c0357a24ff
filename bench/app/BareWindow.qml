import QtQuick

Rectangle {
    color: "#070A12"
    Text {
        anchors.centerIn: parent
        text: "ZOLMAR Mail"
        color: "#E7ECFA"
        font.pixelSize: 24
    }
}
