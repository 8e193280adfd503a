import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Volmira

// A modal sheet shown while `shown` holds. Escape closes it; any close that
// the model did not ask for is reported as dismissed(), so the model can
// clear the property the sheet is bound to.
Popup {
    id: sheet
    property bool shown: false
    signal dismissed()

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: if (shown) dismissed()

    parent: T.Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round(Math.max(0, (parent.height - height) / 3))
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    background: Rectangle {
        radius: 10
        color: Theme.sheetBackground
        border.width: 1
        border.color: Theme.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.18)
        Rectangle {
            // A soft drop shadow below the sheet.
            z: -1
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.leftMargin: -2
            anchors.rightMargin: -2
            anchors.bottomMargin: -10
            radius: 14
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.12)
        }
    }
    T.Overlay.modal: Rectangle { color: Theme.scrim }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
    }
}
