import QtQuick
import QtQuick.Controls.Basic
import Volmira

// A bordered push button; `prominent` fills it with the accent colour
// (red when `destructive`).
AbstractButton {
    id: control
    property bool prominent: false
    property bool destructive: false
    property string iconName: ""
    property string tooltip: ""
    readonly property color fillColor: destructive ? Theme.red : Theme.accent
    font: Theme.body
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    implicitHeight: Math.max(22, contentItem.implicitHeight + topPadding + bottomPadding)
    implicitWidth: Math.max(64, contentItem.implicitWidth + leftPadding + rightPadding)
    opacity: enabled ? 1.0 : 0.45
    Accessible.name: text
    // Qt 6.4's buttons accept the accessibility press but do nothing with it.
    Accessible.onPressAction: if (enabled) clicked()
    // Qt 6.4 reports a disabled Quick item as enabled: say it in words.
    Accessible.description: enabled ? "" : "Unavailable"
    ToolTip.visible: tooltip !== "" && hovered && visible && enabled && !used
    // A tooltip goes once its control is used, until the pointer leaves.
    property bool used: false
    onPressedChanged: if (pressed) used = true
    onHoveredChanged: if (!hovered) used = false
    ToolTip.delay: 700
    ToolTip.text: tooltip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 5
            anchors.centerIn: parent
            SymbolIcon {
                visible: control.iconName !== ""
                name: control.iconName
                size: 13
                color: label.color
                anchors.verticalCenter: parent.verticalCenter
            }
            UiText {
                id: label
                Accessible.ignored: true
                text: control.text
                font: control.font
                color: control.prominent ? "white" : (control.destructive ? Theme.red : Theme.text)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        radius: 5
        color: control.prominent
               ? (control.pressed ? Qt.darker(control.fillColor, 1.15) : control.fillColor)
               : (control.pressed ? Theme.tint(Theme.text, 0.12) : Theme.controlFill)
        border.width: control.prominent ? 0 : 1
        border.color: Theme.controlBorder
        FocusRing { control: control; border.width: 3 }
    }
}
