import QtQuick
import QtQuick.Layouts
import Volmira

// A label and its value side by side; `selectable` values can be copied.
RowLayout {
    id: row
    property string label
    property string value
    property bool selectable: false
    property int maximumLines: 1
    property real labelWidth: 78
    spacing: 10
    UiText {
        text: row.label
        font: Theme.callout
        color: Theme.secondaryText
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        Layout.preferredWidth: row.labelWidth
        Layout.maximumWidth: row.labelWidth
        Layout.alignment: Qt.AlignTop
    }
    UiText {
        visible: !row.selectable
        text: row.value
        font: Theme.callout
        elide: Text.ElideMiddle
        maximumLineCount: row.maximumLines
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
    }
    SelectableText {
        visible: row.selectable
        fullText: row.value
        maximumLines: row.maximumLines
        font: Theme.callout
        color: Theme.text
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
    }
}
