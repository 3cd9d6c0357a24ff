// Emoji: one emoji in colour, in a square of its size, whatever font the text
// around it uses (without a colour font some emoji fall back to outlines).
//   Emoji { text: "📝"; size: 28 }
import QtQuick

Text {
    property real size: 24

    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.family: Qt.platform.os === "windows" ? "Segoe UI Emoji" : "Noto Color Emoji"
    font.pixelSize: size
    Accessible.ignored: true
}
