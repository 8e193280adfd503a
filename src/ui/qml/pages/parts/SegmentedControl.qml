import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Volmira

// A row of equal segments of which one is chosen, like a native segmented
// control. `segments` is a list of {value, title}; `current` the chosen value.
Control {
    id: control

    property var segments: []
    property string current: ""
    property string label: ""

    signal chosen(string value)

    Accessible.role: Accessible.PageTabList
    Accessible.name: label
    implicitHeight: 24
    implicitWidth: row.implicitWidth + 4
    padding: 2

    background: Rectangle {
        radius: 6
        color: Theme.tint(Theme.text, Theme.dark ? 0.10 : 0.06)
        border.width: 1
        border.color: Theme.tint(Theme.text, 0.08)
    }

    contentItem: RowLayout {
        id: row
        spacing: 0

        Repeater {
            model: control.segments

            delegate: T.TabButton {
                id: segment
                // Templates size themselves from nothing: take the button's content, as AbstractButton does.
                implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

                required property var modelData
                required property int index
                readonly property bool selected: control.current === modelData.value

                objectName: "segment_" + modelData.value
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: Math.max(110, title.implicitWidth + 24)
                checked: selected
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.name: modelData.title
                Accessible.selected: selected
                Accessible.onPressAction: clicked()
                onClicked: control.chosen(modelData.value)

                background: Rectangle {
                    radius: 5
                    color: segment.selected ? (Theme.dark ? Theme.tint(Theme.text, 0.22) : "#ffffff")
                                            : (segment.pressed ? Theme.tint(Theme.text, 0.08) : "transparent")
                    border.width: segment.visualFocus ? 2 : 0
                    border.color: Theme.focusRing

                    // The thin shadow of the raised segment.
                    Rectangle {
                        visible: segment.selected && !Theme.dark
                        anchors.fill: parent
                        anchors.topMargin: 1
                        z: -1
                        radius: 5
                        color: Theme.tint(Theme.text, 0.12)
                    }
                }

                contentItem: UiText {
                    id: title
                    Accessible.ignored: true
                    text: segment.modelData.title
                    font: Theme.body
                    color: Theme.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }

                // Separators between unselected neighbours.
                Rectangle {
                    visible: segment.index > 0 && !segment.selected
                             && control.segments[segment.index - 1].value !== control.current
                    width: 1
                    height: parent.height - 8
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.separator
                }
            }
        }
    }
}
