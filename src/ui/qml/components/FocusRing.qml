import QtQuick
import Volmira

// The keyboard focus ring around `control`: shown only for focus that came from
// the keyboard (Tab, arrows), in the accent colour of both appearances.
Rectangle {
    id: ring
    property Item control: parent
    property real inset: -3
    property real cornerRadius: 7
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: inset
    radius: cornerRadius
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: !!control && (control.visualFocus !== undefined ? control.visualFocus : control.activeFocus) // qmllint disable type
}
