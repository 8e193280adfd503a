import QtQuick
import QtQuick.Layouts
import Volmira

// The scanned total set against what System Settings shows: three summary
// rows, then the whole Scan Coverage page with its own field.
ColumnLayout {
    id: section
    objectName: "reconciliationSection"
    spacing: 14

    CoverageView {
        id: view
        bridge: AppModel
    }

    UiText {
        objectName: "reconciliationDescription"
        Layout.fillWidth: true
        text: "Reconciliation compares the scanned locations with the value you enter from System Settings. The difference has unknown causes."
        font: Theme.caption
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
    }

    ColumnLayout {
        visible: view.hasTree
        Layout.fillWidth: true
        spacing: 6

        SummaryRow {
            objectName: "scannedLocationsRow"
            Layout.fillWidth: true
            label: "Scanned locations"
            value: view.scannedText
        }

        SummaryRow {
            objectName: "unclassifiedAssetsRow"
            Layout.fillWidth: true
            label: "Unclassified macOS assets"
            value: view.unclassifiedAssetsText
        }

        SummaryRow {
            objectName: "unreadableLocationsRow"
            Layout.fillWidth: true
            label: "Unreadable locations"
            value: view.unreadableCount + " \u00b7 size unknown"
        }
    }

    CoveragePage {
        Layout.fillWidth: true
        Layout.fillHeight: true
    }
}
