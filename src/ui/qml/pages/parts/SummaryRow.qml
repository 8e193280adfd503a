import QtQuick
import QtQuick.Layouts
import Volmira

// A label and its value side by side, the value in the secondary colour.
RowLayout {
    id: row

    property string label
    property string value

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    UiText {
        text: row.label
        Layout.preferredWidth: 190
        elide: Text.ElideRight
    }

    UiText {
        objectName: "summaryValue"
        text: row.value
        color: Theme.secondaryText
        Layout.fillWidth: true
        Layout.preferredWidth: 100
        elide: Text.ElideRight
    }
}
