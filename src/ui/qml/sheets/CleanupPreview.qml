import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// A dry run of moving every ticked item to the Trash.
Item {
    id: preview
    objectName: "cleanupPreview"
    signal cancelled()
    // Cancel when the selection frees nothing known.
    readonly property Item defaultButton: AppModel.figuresVersion >= 0 && AppModel.freesNothingKnown(allowedItems)
                                          ? cancelButton : moveButton
    readonly property string title: "Cleanup Preview"
    readonly property var items: AppModel.selection
    readonly property var reviews: {
        const list = []
        for (let i = 0; i < items.length; ++i) list.push(AppModel.reviewOf(items[i]))
        return list
    }
    readonly property int protectedCount: {
        let count = 0
        for (let i = 0; i < reviews.length; ++i) if (!reviews[i].allowed) ++count
        return count
    }
    readonly property real total: {
        let sum = 0
        for (let i = 0; i < items.length; ++i) if (reviews[i].allowed) sum += items[i].bytes
        return sum
    }
    readonly property bool keepsCopies: AppModel.leavesDuplicateCopies(items)
    readonly property var allowedItems: {
        const allowed = []
        for (let i = 0; i < items.length; ++i) if (reviews[i] && reviews[i].allowed) allowed.push(items[i])
        return allowed
    }
    // Read again as the check's figures arrive and as its count moves on.
    readonly property string freedSentence: AppModel.figuresVersion >= 0 && BrowserModel.status !== undefined
                                            && allowedItems.length > 0 ? AppModel.freedSentence(allowedItems) : ""
    implicitWidth: 560
    implicitHeight: 460

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 22
        spacing: 14

        UiText { text: "Cleanup Preview"; font: Theme.bold(Theme.title1) }
        UiText {
            text: "Dry run · No files have been changed yet."
            font: Theme.caption
            color: Theme.secondaryText
        }
        UiText {
            objectName: "previewTotal"
            text: "Up to " + AppModel.sizeText(preview.total) + " selected"
            font: Theme.title3
            color: Theme.secondaryText
        }
        // The total leaves protected items out: name them, so the figure can be checked.
        UiText {
            objectName: "previewLeftOut"
            visible: preview.protectedCount > 0
            Layout.fillWidth: true
            text: {
                const names = []
                for (let i = 0; i < preview.items.length; ++i)
                    if (preview.reviews[i] && !preview.reviews[i].allowed) names.push(preview.items[i].name)
                return "Not counted, protected: " + names.join(", ")
            }
            font: Theme.caption
            color: Theme.orange
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        UiText {
            Layout.fillWidth: true
            text: "Items move to Trash. “At least” counts only blocks that no other file or snapshot uses; “likely” adds blocks shared only with files inside the selection."
            font: Theme.callout
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
        UiText {
            objectName: "previewFreed"
            visible: preview.freedSentence !== ""
            Layout.fillWidth: true
            text: preview.freedSentence
            font: Theme.callout
            wrapMode: Text.Wrap
        }
        WarningLabel {
            objectName: "protectedWarning"
            visible: preview.protectedCount > 0
            text: "Remove protected items from the selection before continuing."
        }
        WarningLabel {
            objectName: "duplicateWarning"
            visible: !preview.keepsCopies
            text: "Leave at least one copy outside the items moving to Trash."
        }

        InsetList {
            title: "Items moving to Trash"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: preview.items
            delegate: Item {
                id: itemRow
                required property var modelData
                required property int index
                readonly property var review: preview.reviews[index] || ({})
                // Delete on the current row: its "xmark.circle".
                function remove() { AppModel.setChecked(itemRow.modelData, false) }
                width: ListView.view.width
                implicitHeight: itemLayout.implicitHeight + 16
                RowLayout {
                    id: itemLayout
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 10
                    ColumnLayout {
                        spacing: 3
                        Layout.fillWidth: true
                        UiText { Layout.fillWidth: true; text: itemRow.modelData.name; elide: Text.ElideMiddle }
                        UiText {
                            Layout.fillWidth: true
                            text: itemRow.modelData.path
                            font: Theme.caption
                            color: Theme.secondaryText
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideMiddle
                        }
                        RiskBadge { risk: AppModel.suggestionsVersion >= 0 ? AppModel.riskOf(itemRow.modelData) : ({}) }
                        UiText {
                            visible: !!itemRow.review.warning
                            Layout.fillWidth: true
                            text: itemRow.review.message || ""
                            font: Theme.caption
                            color: Theme.orange
                            wrapMode: Text.Wrap
                        }
                    }
                    UiText { text: itemRow.modelData.sizeText; color: Theme.secondaryText }
                    PlainButton {
                        objectName: "removeFromSelection"
                        focusPolicy: Qt.NoFocus
                        iconName: "xmark.circle"
                        iconSize: 15
                        color: Theme.secondaryText
                        tooltip: "Remove from selection"
                        onClicked: AppModel.setChecked(itemRow.modelData, false)
                    }
                }
                Divider {
                    visible: itemRow.index > 0
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            WaitReason { id: waitReason }
            Item { Layout.fillWidth: true }
            StandardButton {
                id: cancelButton
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: preview.cancelled()
            }
            StandardButton {
                id: moveButton
                objectName: "moveToTrashButton"
                text: "Move to Trash"
                destructive: true
                prominent: true
                enabled: waitReason.ready && preview.items.length > 0 && preview.protectedCount === 0 && preview.keepsCopies
                onClicked: AppModel.trashSelection()
            }
        }
    }
}
