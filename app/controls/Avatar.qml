// Avatar: a round initial whose colour follows the name (same name, same colour
// everywhere). Sizes in use: 30 suggestions, 36 thread, 38 folder panel, 40 rows.
//   Avatar { name: sender; size: 40 }
import QtQuick
import Zolmar.Mail

Rectangle {
    id: avatar
    property string name
    property real size: 40
    readonly property color tone: AvatarStyle.color(name)
    readonly property string initial: AvatarStyle.initial(name)

    width: size
    height: size
    radius: size / 2
    color: Theme.alpha(tone, 0.22)
    Accessible.ignored: true

    Text {
        objectName: "avatarInitial"
        anchors.centerIn: parent
        text: avatar.initial
        color: avatar.tone
        font.weight: 800
        font.pixelSize: avatar.size * 0.42
    }
}
