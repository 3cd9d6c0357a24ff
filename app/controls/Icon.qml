// Icon: one Material Icons glyph by its ligature name.
//   Icon { name: "inbox"; size: 20; color: Theme.primary }
import QtQuick
import Zolmar.Mail

Text {
    property string name
    property real size: 24

    text: name
    color: Theme.ink
    font.family: "Zolmar Mail Icons"
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
