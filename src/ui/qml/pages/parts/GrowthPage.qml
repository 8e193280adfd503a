import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// Growth alerts raised after scans, newest first, each dismissable.
Item {
    id: section
    objectName: "growthPage"

    GrowthAlertsView {
        id: view
        bridge: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        UiText {
            objectName: "growthTitle"
            text: "Growth Alerts"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "growthDescription"
            Layout.fillWidth: true
            text: "Alerts appear after a scan when an inferred app group grows by at least 2 GB since the previous scan. Changes in access can also affect the result."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        InsetList {
            title: "Growth alerts"
            objectName: "growthAlertsList"
            visible: !view.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.rows
            delegate: Item {
                id: alertRow

                required property var modelData

                objectName: "growthAlertRow"
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: Math.max(labels.implicitHeight, dismiss.implicitHeight) + 12
                height: implicitHeight

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10

                    ColumnLayout {
                        id: labels
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 4

                        UiText {
                            objectName: "growthAlertName"
                            Layout.fillWidth: true
                            text: alertRow.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.headline
                            color: Theme.text
                        }

                        UiText {
                            objectName: "growthAlertDetail"
                            Layout.fillWidth: true
                            text: alertRow.modelData.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.caption
                            color: Theme.secondaryText
                        }
                    }

                    StandardButton {
                        id: dismiss
                        objectName: "dismissAlertButton"
                        Layout.alignment: Qt.AlignVCenter
                        text: "Dismiss"
                        Accessible.name: "Dismiss alert for " + alertRow.modelData.name
                        onClicked: view.dismiss(alertRow.modelData.id)
                    }
                }
            }
        }

        Item {
            visible: view.empty
            Layout.fillWidth: true
            Layout.fillHeight: true

            UiText {
                objectName: "noGrowthAlerts"
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "No growth alerts."
                font: Theme.body
                color: Theme.secondaryText
            }
        }
    }
}
