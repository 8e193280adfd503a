import QtQuick
import QtQuick.Layouts
import Volmira

// Confirmation of a prepared move or copy between Library folders.
Item {
    id: view
    objectName: "transferView"
    signal cancelled()
    readonly property Item defaultButton: confirmButton
    readonly property string title: AppModel.transferMove ? "Review move" : "Review copy"
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: 420 - 48
        spacing: 16
        UiText {
            text: AppModel.transferMove ? "Review move" : "Review copy"
            font: Theme.bold(Theme.title2)
        }
        UiText {
            Layout.fillWidth: true
            text: AppModel.transferSourceNames
            font: Theme.headline
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        UiText { text: "Destination"; font: Theme.caption; color: Theme.secondaryText }
        SelectableText {
            Layout.fillWidth: true
            Layout.topMargin: -10
            fullText: AppModel.transferDestination
            maximumLines: 0
            font: Theme.body
            color: Theme.text
        }
        UiText {
            Layout.fillWidth: true
            text: "Changing app data can interrupt apps or affect saved settings. Quit the related app before continuing."
            wrapMode: Text.Wrap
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
                id: confirmButton
                objectName: "confirmTransferButton"
                text: AppModel.transferMove ? "Move" : "Copy"
                prominent: true
                enabled: waitReason.ready
                onClicked: AppModel.executeTransfer()
            }
        }
    }
}
