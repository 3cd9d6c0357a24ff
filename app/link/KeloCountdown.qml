// KeloCountdown: the time left until a moment, as "2d 5h 13m", then the
// `after` text. It redraws twice a minute, and only while it is on screen.
import QtQuick
import Zolmar.Mail

Text {
    id: countdown
    property alias until: countdownState.until
    property alias after: countdownState.after

    text: countdownState.text
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: Theme.fonts.titleLarge.family
    font.pixelSize: 24
    font.weight: Font.ExtraBold

    OnScreen {
        id: presence
        item: countdown
    }
    KeloCountdownState {
        id: countdownState
        running: presence.shown
    }
}
