import QtQuick
import QtQuick.Layouts
import Volmira

// The review of one item before it moves to the Trash.
Item {
    id: view
    objectName: "reviewView"
    property var entry
    signal cancelled()
    // The entry under review. It stays while the sheet closes after the entry
    // went (a confirmation clears it), so the closing sheet never reads as another.
    property var shown
    onEntryChanged: if (entry && entry.valid) shown = entry
    Component.onCompleted: if (entry && entry.valid) shown = entry
    // Return presses it; Escape cancels (the sheet closes).
    // Cancel when the item frees nothing known.
    readonly property Item defaultButton: moveButton.visible && !(AppModel.figuresVersion >= 0 && shown && shown.valid
                                                                  && AppModel.freesNothingKnown([shown]))
                                          ? moveButton : cancelButton
    readonly property var review: shown && shown.valid ? AppModel.reviewOf(shown) : ({})
    readonly property string title: review.allowed ? "Review before moving to Trash" : "Item protected"
    readonly property bool keepsCopy: shown && shown.valid ? AppModel.leavesDuplicateCopies([shown]) : true
    implicitWidth: 430
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: 430 - 48
        spacing: 15

        SymbolIcon {
            objectName: "reviewIcon"
            name: view.review.warning ? "exclamationmark.triangle.fill" : "trash"
            color: view.review.warning ? Theme.orange : Theme.accent
            size: 30
        }
        UiText {
            objectName: "reviewTitle"
            text: view.title
            font: Theme.bold(Theme.title2)
        }
        UiText {
            Layout.fillWidth: true
            text: view.shown ? view.shown.name : ""
            font: Theme.headline
            elide: Text.ElideMiddle
        }
        RiskBadge { risk: AppModel.suggestionsVersion >= 0 && view.shown && view.shown.valid ? AppModel.riskOf(view.shown) : ({}) }
        SelectableText {
            Layout.fillWidth: true
            fullText: view.shown ? view.shown.path : ""
            maximumLines: 0
        }
        UiText {
            text: "Up to " + (view.shown ? view.shown.sizeText : "") + " in Trash"
            color: Theme.secondaryText
        }
        UiText {
            objectName: "reviewFreed"
            // Read again as the check's figures arrive and as its count moves on.
            readonly property string sentence: AppModel.figuresVersion >= 0 && BrowserModel.status !== undefined
                                               && view.shown && view.shown.valid ? AppModel.freedSentence([view.shown]) : ""
            visible: sentence !== ""
            Layout.fillWidth: true
            text: sentence
            font: Theme.callout
            wrapMode: Text.Wrap
        }
        UiText {
            Layout.fillWidth: true
            text: view.review.message || ""
            wrapMode: Text.Wrap
        }
        UiText {
            visible: !view.keepsCopy
            Layout.fillWidth: true
            text: "Leave at least one copy outside the item moving to Trash."
            font: Theme.callout
            color: Theme.orange
            wrapMode: Text.Wrap
        }
        UiText {
            Layout.fillWidth: true
            text: "“At least” counts only blocks that no other file or snapshot uses; “likely” adds blocks shared only with files inside the selection."
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.Wrap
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
                onClicked: view.cancelled()
            }
            StandardButton {
                id: moveButton
                objectName: "moveToTrashButton"
                visible: !!view.review.allowed && view.keepsCopy
                enabled: waitReason.ready
                text: "Move to Trash"
                destructive: true
                prominent: true
                onClicked: if (view.entry && view.entry.valid) AppModel.trash(view.entry)
            }
        }
    }
}
