import QtQuick
import QtQuick.Layouts
import Volmira

// Where one item is, its size and date, the app that likely owns it, and its risk.
Rectangle {
    id: inspector
    property var entry
    readonly property var risk: AppModel.suggestionsVersion >= 0 && entry ? AppModel.riskOf(entry) : ({})
    radius: 9
    color: Theme.fill
    implicitHeight: column.implicitHeight + 24
    Accessible.role: Accessible.Grouping
    Accessible.name: "File Inspector"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 9
        RowLayout {
            Layout.fillWidth: true
            UiText { text: "File Inspector"; font: Theme.headline }
            Item { Layout.fillWidth: true }
            RiskBadge { risk: inspector.risk; objectName: "inspectorRisk" }
        }
        LabeledValue {
            Layout.fillWidth: true
            label: "Location"
            value: inspector.entry ? inspector.entry.path : ""
            selectable: true
            maximumLines: 2
        }
        LabeledValue {
            Layout.fillWidth: true
            label: "Size"
            value: inspector.entry ? inspector.entry.sizeText : ""
        }
        // What removing it frees, once the sharing check is done.
        LabeledValue {
            id: inspectorFreed
            objectName: "inspectorFreed"
            readonly property bool known: AppModel.figuresVersion >= 0 && !!inspector.entry && inspector.entry.valid
                                          && inspector.entry.freedKnown
            Layout.fillWidth: true
            label: "Frees at least"
            value: known ? inspector.entry.freedSizeText : "Checking shared blocks…"
        }
        LabeledValue {
            objectName: "inspectorLikely"
            visible: inspectorFreed.known
            Layout.fillWidth: true
            label: "Likely frees"
            value: visible ? inspector.entry.likelySizeText : ""
        }
        LabeledValue {
            objectName: "inspectorSnapshots"
            visible: inspectorFreed.known && inspector.entry.snapshotKeptText !== ""
            Layout.fillWidth: true
            label: "Kept by snapshots"
            value: visible ? inspector.entry.snapshotKeptText : ""
        }
        LabeledValue {
            objectName: "inspectorShared"
            visible: inspectorFreed.known
            Layout.fillWidth: true
            label: "Kept by other files"
            value: visible ? inspector.entry.otherFilesKeptText : ""
        }
        UiText {
            objectName: "inspectorInCloud"
            visible: !!inspector.entry && inspector.entry.valid && inspector.entry.dataless
            Layout.fillWidth: true
            text: "In iCloud, not on this Mac"
            wrapMode: Text.Wrap
        }
        LabeledValue {
            objectName: "inspectorCloudSize"
            visible: !!inspector.entry && inspector.entry.valid && inspector.entry.dataless
            Layout.fillWidth: true
            label: "Size in iCloud"
            value: visible ? inspector.entry.datalessSizeText : ""
        }
        UiText {
            objectName: "inspectorPurgeable"
            visible: !!inspector.entry && inspector.entry.valid && inspector.entry.purgeable
            Layout.fillWidth: true
            text: "Purgeable: macOS may remove it when space is needed"
            wrapMode: Text.Wrap
        }
        LabeledValue {
            Layout.fillWidth: true
            label: "Modified"
            value: inspector.entry ? inspector.entry.itemModifiedText : ""
        }
        LabeledValue {
            Layout.fillWidth: true
            label: "Likely app"
            value: AppModel.trail.length >= 0 && inspector.entry ? AppModel.likelyOwner(inspector.entry) : ""
        }
        UiText {
            Layout.fillWidth: true
            text: inspector.risk.explanation || ""
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
