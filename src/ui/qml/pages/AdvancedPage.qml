import QtQuick
import QtQuick.Layouts
import Volmira

// Four analyses behind a segmented control: app storage, reconciliation,
// growth alerts and cleanup reports; then what scans leave out. The chosen section lives in the model.
Item {
    id: page
    objectName: "advancedPage"

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        UiText {
            objectName: "advancedTitle"
            text: "Advanced"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        SegmentedControl {
            objectName: "advancedSectionPicker"
            label: "Section"
            segments: AppModel.advancedSections
            current: AppModel.advancedSection
            onChosen: value => AppModel.advancedSection = value
        }

        Divider {
            Layout.fillWidth: true
        }

        Loader {
            objectName: "advancedSectionLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Each section of AppModel.advancedSections by its value.
            sourceComponent: ({ apps: apps, reconciliation: reconciliation, growth: growth, reports: reports, scan: scan })[AppModel.advancedSection] ?? apps
        }
    }

    Component {
        id: apps
        AppStoragePage {}
    }

    Component {
        id: reconciliation
        ReconciliationSection {}
    }

    Component {
        id: growth
        GrowthPage {}
    }

    Component {
        id: reports
        ReportsPage {}
    }

    Component {
        id: scan
        ScanSection {}
    }
}
