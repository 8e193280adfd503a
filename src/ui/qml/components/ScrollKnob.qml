import QtQuick
import QtQuick.Controls.Basic
import Volmira

// The thin overlay scroll knob: always shown, dimmed, when there is more to
// scroll, so that a clipped list says so before anyone scrolls; full while
// scrolling or hovered.
Rectangle {
    readonly property ScrollBar bar: parent // qmllint disable type
    implicitWidth: bar && (bar.hovered || bar.pressed) ? 8 : 6
    implicitHeight: implicitWidth
    radius: width / 2
    color: Theme.tint(Theme.text, bar && bar.pressed ? 0.5 : 0.35)
    // Hidden at once when everything fits: a fading knob over a list that has
    // nothing more to show reads as a fault.
    visible: bar && bar.size < 1.0
    opacity: bar && bar.size < 1.0 ? (bar.active || bar.hovered ? 1 : 0.55) : 0
    Behavior on opacity { NumberAnimation { duration: 300 } }
}
