import QtQuick
import QtQuick.Controls.Basic
import Volmira

// A borderless button: an optional icon and an optional title.
AbstractButton {
    id: control
    property string iconName: ""
    property color color: Theme.text
    property real iconSize: Math.round(font.pixelSize * 1.15)
    property string tooltip: ""
    property int alignment: Qt.AlignLeft
    font: Theme.body
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    opacity: enabled ? (pressed ? 0.55 : 1.0) : 0.4
    Accessible.name: text !== "" ? text : tooltip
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
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 5
            x: control.alignment === Qt.AlignLeft ? 0 : Math.round((parent.width - width) / 2)
            anchors.verticalCenter: parent.verticalCenter
            SymbolIcon {
                visible: control.iconName !== ""
                name: control.iconName
                size: control.iconSize
                color: control.color
                anchors.verticalCenter: parent.verticalCenter
            }
            UiText {
                visible: control.text !== ""
                Accessible.ignored: true
                text: control.text
                font: control.font
                color: control.color
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    background: Item {
        FocusRing { control: control; inset: -3; cornerRadius: 5 }
    }
}
