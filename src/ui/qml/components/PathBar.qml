import QtQuick
import QtQuick.Controls.Basic
import Volmira

// Where the shown folder lies: each enclosing folder a button that opens it,
// the shown folder last as plain text. A long path keeps its end in view.
Item {
    id: bar
    objectName: "pathBar"
    readonly property var trail: AppModel.trail
    implicitHeight: 24
    implicitWidth: row.implicitWidth
    clip: true
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Path"

    // The root's own path ("virtual:root") is no name to show.
    function title(entry) {
        if (!entry) return ""
        return entry.path.startsWith("virtual:") && entry.path === bar.trail[0].path ? "System Data" : entry.name
    }

    Row {
        id: row
        x: Math.min(0, bar.width - width)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: bar.trail
            delegate: Row {
                id: step
                required property var modelData
                required property int index
                readonly property bool last: index === bar.trail.length - 1
                spacing: 2
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                SymbolIcon {
                    visible: step.index > 0
                    name: "chevron.right"
                    size: 9
                    color: Theme.tertiaryText
                    anchors.verticalCenter: parent.verticalCenter
                }
                PlainButton {
                    objectName: "pathButton"
                    visible: !step.last
                    text: bar.title(step.modelData)
                    font: Theme.caption
                    color: Theme.secondaryText
                    leftPadding: 3
                    rightPadding: 3
                    // Back and Enclosing Folder reach these from the keyboard; no Tab stop each.
                    focusPolicy: Qt.NoFocus
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: AppModel.navigateTo(step.modelData)
                }
                UiText {
                    objectName: "pathCurrent"
                    visible: step.last
                    text: bar.title(step.modelData)
                    font: Theme.caption
                    leftPadding: 3
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
