import QtQuick
import QtQuick.Layouts
import Volmira

// Four analyses behind a segmented control: app storage, reconciliation,
// growth alerts and cleanup reports. The chosen section lives in the model.
Item {
    id: page
    objectName: "advancedPage"

    readonly property var sections: [
        { value: "apps", title: "App Storage" },
        { value: "reconciliation", title: "Reconciliation" },
        { value: "growth", title: "Growth Alerts" },
        { value: "reports", title: "Cleanup Reports" }
    ]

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
            segments: page.sections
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
            sourceComponent: {
                switch (AppModel.advancedSection) {
                case "reconciliation": return reconciliation
                case "growth": return growth
                case "reports": return reports
                default: return apps
                }
            }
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
}
