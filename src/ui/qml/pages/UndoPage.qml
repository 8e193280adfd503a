import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// The recorded moves and Trash operations, newest first, each restorable.
Item {
    id: page
    objectName: "undoPage"
    // The keyboard back on the records (after the restore sheet), on the current one.
    function focusList() {
        if (!operationList.visible) return
        operationList.list.forceActiveFocus(Qt.OtherFocusReason)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        UiText {
            text: "Undo"
            font: Theme.bold(Theme.largeTitle)
            Accessible.role: Accessible.Heading
        }
        UiText {
            Layout.fillWidth: true
            text: "Restore items moved or sent to Trash by Volmira. The original location must be available."
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }

        Item {
            visible: AppModel.operations.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            UiText {
                objectName: "undoEmptyText"
                anchors.centerIn: parent
                text: "No recent moves or deletions to restore."
                color: Theme.secondaryText
            }
        }

        InsetList {
            id: operationList
            title: "Recent moves and deletions"
            objectName: "operationList"
            visible: AppModel.operations.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: AppModel.operations
            delegate: Item {
                id: record
                required property string recordId
                required property string originalName
                required property string kindText
                required property string dateText
                required property int index
                width: ListView.view.width
                implicitHeight: recordRow.implicitHeight + 20
                Accessible.role: Accessible.ListItem
                Accessible.name: originalName + ", " + kindText + ", " + dateText
                Accessible.focusable: true
                // Press asks to restore, as the row's button and Return do.
                Accessible.onPressAction: activate()
                // Return on the current row: its "Restore…".
                function activate() { AppModel.requestUndo(record.recordId) }
                RowLayout {
                    id: recordRow
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        UiText {
                            Layout.fillWidth: true
                            text: record.originalName
                            elide: Text.ElideMiddle
                        }
                        UiText { text: record.kindText; color: Theme.secondaryText }
                        UiText { text: record.dateText; color: Theme.secondaryText }
                    }
                    StandardButton {
                        objectName: "restoreButton"
                        // The list is one Tab stop; the next Tab reaches the current row's Restore….
                        focusPolicy: record.ListView.isCurrentItem ? Qt.TabFocus : Qt.NoFocus
                        text: "Restore…"
                        onClicked: AppModel.requestUndo(record.recordId)
                    }
                }
                Divider {
                    visible: record.index > 0
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                }
            }
        }
    }
}
