import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// Cleanup reports: the size estimated to have gone to the Trash against the
// observed change in free space, measurable again.
Item {
    id: section
    objectName: "reportsPage"

    CleanupReportsView {
        id: view
        bridge: AppModel
    }

    Component.onCompleted: view.measureFreeSpace()

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        UiText {
            objectName: "reportsTitle"
            text: "Cleanup Reports"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "reportsDescription"
            Layout.fillWidth: true
            text: "Reports compare the estimated size moved to Trash with the observed change in free space. Trash may retain the files until emptied. Other activity can change free space too."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        UiText {
            objectName: "purgeableSpace"
            visible: view.purgeableText.length > 0
            Layout.fillWidth: true
            text: view.purgeableText
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        InsetList {
            title: "Cleanup reports"
            objectName: "reportsList"
            visible: !view.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.rows
            delegate: Item {
                id: reportRow

                required property var modelData

                objectName: "reportRow"
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: column.implicitHeight + 10
                height: implicitHeight

                ColumnLayout {
                    id: column
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        UiText {
                            objectName: "reportDate"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            text: reportRow.modelData.dateText
                            font: Theme.headline
                            color: Theme.text
                        }

                        StandardButton {
                            objectName: "measureAgainButton"
                            Layout.alignment: Qt.AlignVCenter
                            text: "Measure Again"
                            Accessible.name: "Measure free space again for the report of " + reportRow.modelData.dateText
                            onClicked: view.remeasure(reportRow.modelData.id)
                        }
                    }

                    UiText {
                        objectName: "reportSummary"
                        text: reportRow.modelData.summary
                        font: Theme.body
                        color: Theme.text
                    }

                    UiText {
                        objectName: "reportChange"
                        text: reportRow.modelData.changeText
                        font: Theme.body
                        color: Theme.secondaryText
                    }

                    UiText {
                        objectName: "reportMeasured"
                        visible: reportRow.modelData.measuredText.length > 0
                        text: reportRow.modelData.measuredText
                        font: Theme.caption
                        color: Theme.secondaryText
                    }
                }
            }
        }

        Item {
            visible: view.empty
            Layout.fillWidth: true
            Layout.fillHeight: true

            UiText {
                objectName: "noCleanupReports"
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "No cleanup reports yet."
                font: Theme.body
                color: Theme.secondaryText
            }
        }
    }
}
