import QtQuick
import QtQuick.Layouts
import Volmira

// Confirmation of restoring one recorded item.
Item {
    id: view
    objectName: "undoReview"
    signal cancelled()
    readonly property Item defaultButton: restoreButton
    readonly property string title: "Restore item?"
    readonly property var record: AppModel.undoPending
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: 420 - 48
        spacing: 14
        UiText { text: "Restore item?"; font: Theme.bold(Theme.title2) }
        UiText {
            Layout.fillWidth: true
            text: "Move this item back to its original location."
            wrapMode: Text.Wrap
        }
        SelectableText {
            Layout.fillWidth: true
            fullText: view.record ? view.record.original : ""
            maximumLines: 0
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            WaitReason { id: waitReason }
            Item { Layout.fillWidth: true }
            StandardButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: view.cancelled()
            }
            StandardButton {
                id: restoreButton
                objectName: "restoreConfirmButton"
                text: "Restore"
                prominent: true
                enabled: waitReason.ready
                onClicked: AppModel.confirmUndo()
            }
        }
    }
}
