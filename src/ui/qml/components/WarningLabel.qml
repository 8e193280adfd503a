import QtQuick
import QtQuick.Layouts
import Volmira

// An orange warning: a triangle and one sentence.
RowLayout {
    property alias text: label.text
    property font font: Theme.body
    spacing: 6
    Layout.fillWidth: true
    SymbolIcon {
        name: "exclamationmark.triangle.fill"
        size: 14
        color: Theme.orange
        Layout.alignment: Qt.AlignTop
    }
    UiText {
        id: label
        Layout.fillWidth: true
        font: parent.font
        color: Theme.orange
        wrapMode: Text.Wrap
    }
}
