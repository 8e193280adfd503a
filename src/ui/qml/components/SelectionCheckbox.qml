import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Volmira

// The tick box of every entry list: a 23-point rounded square in a 30-point hit area.
// A real check box, so assistive technology reads its role and checked state;
// the state always comes from the model, never from the box itself.
T.CheckBox {
    id: box
    property var entry
    // From the list's `ticked` role, or the row that holds the box.
    property bool ticked: false
    // Ticks or unticks through the model and reports what the model now holds
    // (a synthetic entry stays unticked).
    function tick() {
        if (entry) AppModel.setChecked(entry, !ticked)
        return ticked ? Qt.Checked : Qt.Unchecked
    }
    implicitWidth: 30
    implicitHeight: 30
    padding: 0
    spacing: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    checked: ticked
    nextCheckState: function() { return box.tick() }
    Accessible.name: "Select " + (entry ? entry.name : "")
    Accessible.description: ticked ? "Checked" : "Unchecked"
    Accessible.onPressAction: if (enabled) tick()
    Accessible.onToggleAction: if (enabled) tick()
    ToolTip.visible: hovered && visible && !used
    // A tooltip goes once its control is used, until the pointer leaves.
    property bool used: false
    onPressedChanged: if (pressed) used = true
    onHoveredChanged: if (!hovered) used = false
    ToolTip.delay: 700
    ToolTip.text: ticked ? "Deselect item" : "Select item"
    indicator: null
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
