import QtQuick
import QtQuick.Controls.Basic
import Volmira

// The tick box of every entry list: a 23-point rounded square in a 30-point hit area.
AbstractButton {
    id: box
    property var entry
    // From the list's `ticked` role, or the row that holds the box.
    property bool ticked: false
    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.CheckBox
    Accessible.name: "Select " + (entry ? entry.name : "")
    Accessible.description: ticked ? "Checked" : "Unchecked"
    Accessible.checkable: true
    Accessible.checked: ticked
    ToolTip.visible: hovered && visible && !used
    // A tooltip goes once its control is used, until the pointer leaves.
    property bool used: false
    onPressedChanged: if (pressed) used = true
    onHoveredChanged: if (!hovered) used = false
    ToolTip.delay: 700
    ToolTip.text: ticked ? "Deselect item" : "Select item"
    onClicked: if (entry) AppModel.setChecked(entry, !ticked)
    contentItem: Item {
        Rectangle {
            anchors.centerIn: parent
            width: 23
            height: 23
            radius: 5
            color: box.ticked ? Theme.accent : (box.pressed ? Theme.tint(Theme.text, 0.08) : "transparent")
            border.width: 1.5
            border.color: box.ticked ? Theme.accent : Theme.tint(Theme.secondaryText, 0.85)
            SymbolIcon {
                anchors.centerIn: parent
                visible: box.ticked
                name: "checkmark"
                color: "white"
                size: 13
                weight: 1.5
            }
        }
    }
    background: Item {}
}
