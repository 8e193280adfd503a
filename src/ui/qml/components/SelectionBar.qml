import QtQuick
import QtQuick.Layouts
import Volmira

// The ticked items and every action on them.
ColumnLayout {
    id: bar
    readonly property var items: AppModel.selection
    readonly property bool single: items.length === 1
    readonly property var only: single ? items[0] : undefined
    spacing: 10
    // Its height from the fonts alone, known also while the bar is hidden, so
    // that the page can keep its rows in place when the bar appears.
    readonly property real expectedHeight: 5 + 1 + spacing + Math.max(Math.ceil(headlineMetrics.height) + 2 + Math.ceil(captionMetrics.height), 16)
                                           + spacing + Math.max(22, Math.max(13, Math.ceil(bodyMetrics.height)) + 8)
    FontMetrics { id: headlineMetrics; font: Theme.headline }
    FontMetrics { id: captionMetrics; font: Theme.caption }
    FontMetrics { id: bodyMetrics; font: Theme.body }
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Selection"

    Divider { Layout.fillWidth: true; Layout.topMargin: 5 }

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            id: summary
            spacing: 2
            Layout.fillWidth: true
            // The total is read out whenever the ticked set changes.
            Accessible.role: Accessible.StatusBar
            Accessible.name: selectionTitle.text + ", " + selectionSize.text
            UiText {
                id: selectionTitle
                objectName: "selectionTitle"
                Layout.fillWidth: true
                text: bar.single && bar.only ? bar.only.name : bar.items.length + " items selected"
                font: Theme.headline
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            UiText {
                id: selectionSize
                objectName: "selectionSize"
                // An unreadable item has no size to speak of, as its row says.
                readonly property bool anyUnreadable: {
                    for (let i = 0; i < bar.items.length; ++i)
                        if (bar.items[i].unreadable) return true
                    return false
                }
                text: bar.single && bar.only && bar.only.unreadable ? "Unreadable · size unknown"
                      : AppModel.selectionBytesText + " selected" + AppModel.selectionFreedText
                        + (anyUnreadable ? " · some items unreadable" : "")
                font: Theme.caption
                color: Theme.secondaryText
            }
        }
        PlainButton {
            objectName: "clearSelectionButton"
            iconName: "xmark.circle.fill"
            iconSize: 16
            color: Theme.secondaryText
            tooltip: "Clear selection"
            onClicked: Navigation.clearSelection()
        }
    }

    // Compact buttons, so that the whole row fits the narrowest window.
    component BarButton: StandardButton {
        leftPadding: 9
        rightPadding: 9
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        BarButton {
            objectName: "copyButton"
            text: "Copy"; iconName: "doc.on.doc"
            onClicked: AppModel.copySelection(false)
        }
        BarButton {
            objectName: "cutButton"
            text: "Cut"; iconName: "scissors"
            enabled: AppModel.canChange
            onClicked: AppModel.copySelection(true)
        }
        BarButton {
            objectName: "moveButton"
            text: "Move…"; iconName: "folder"
            enabled: AppModel.canChange
            onClicked: AppModel.moveSelection()
        }
        BarButton {
            objectName: "deleteButton"
            text: "Delete…"; iconName: "trash"
            // Stays available (the review explains each refusal); the tooltip warns ahead.
            tooltip: AppModel.allProtected ? "Every selected item is protected and stays where it is." : ""
            onClicked: TrashOperations.reviewSelection()
        }
        BarButton {
            objectName: "pasteButton"
            visible: bar.single && !!bar.only && bar.only.directory && AppModel.pasteDestination !== ""
            text: "Paste"; iconName: "clipboard"
            onClicked: Transfers.paste()
        }
        BarButton {
            objectName: "detailsButton"
            visible: bar.single
            text: BrowserModel.showInspector ? "Hide Details" : "Details"
            iconName: "info.circle"
            onClicked: BrowserModel.showInspector = !BrowserModel.showInspector
        }
        Item { Layout.fillWidth: true }
        PlainButton {
            objectName: "cleanupPreviewButton"
            text: "Cleanup Preview…"
            color: Theme.accent
            onClicked: BrowserModel.showCleanupPreview = true
        }
    }
}
