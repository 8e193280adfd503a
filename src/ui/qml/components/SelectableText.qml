import QtQuick
import Volmira

// Read-only text that can be selected and copied, wrapped anywhere;
// `maximumLines` lines at most (0: no limit), shortened in the middle when longer.
Item {
    id: root
    property string fullText
    property int maximumLines: 2
    property alias font: field.font
    property alias color: field.color
    implicitWidth: 120
    implicitHeight: field.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: fullText
    readonly property string spokenText: visible ? fullText : ""

    TextEdit {
        id: field
        width: root.width
        text: root.maximumLines > 0
              ? AppModel.elidedMiddle(root.fullText, font, Math.max(40, root.width) * root.maximumLines * 0.94)
              : root.fullText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        font: Theme.caption
        color: Theme.secondaryText
        selectionColor: Theme.tint(Theme.accent, 0.35)
        selectedTextColor: Theme.text
    }
}
