import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Volmira

// Saves snapshots, charts the recorded totals and lists what grew since the
// snapshot before the chosen one.
Item {
    id: page
    objectName: "historyPage"

    HistoryView {
        id: view
        bridge: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        UiText {
            objectName: "historyTitle"
            text: "Storage History"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "historyDescription"
            Layout.fillWidth: true
            text: "A snapshot is saved on the first scan each week. Save one now to compare sooner."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        StandardButton {
            objectName: "saveSnapshotButton"
            visible: AppModel.hasTree
            text: "Save Snapshot"
            Accessible.name: "Save Snapshot"
            onClicked: ScanSession.scan(true)
        }

        RowLayout {
            objectName: "snapshotPickerRow"
            visible: view.pickerShown
            spacing: 8

            UiText {
                text: "Snapshot"
                font: Theme.body
                color: Theme.text
            }

            ComboBox {
                id: picker
                objectName: "snapshotPicker"
                Layout.preferredWidth: 240
                model: view.pickerItems
                textRole: "text"
                valueRole: "id"
                currentIndex: view.pickerIndex
                font: Theme.body
                Accessible.name: "Snapshot"
                Accessible.onPressAction: popup.visible ? popup.close() : popup.open()
                onActivated: index => view.choose(view.pickerItems[index].id)
            }
        }

        Item {
            id: chart
            objectName: "snapshotChart"
            visible: view.snapshotCount > 0
            Layout.fillWidth: true
            // 125 points of bars and dates, and a line for the values above the bars.
            Layout.preferredHeight: 138

            RowLayout {
                anchors.fill: parent
                spacing: 5

                Repeater {
                    model: view.bars

                    delegate: T.RadioButton {
                        id: bar
                        // Templates size themselves from nothing: take the button's content, as AbstractButton does.
                        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
                        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)

                        required property var modelData
                        required property int index

                        objectName: "snapshotBar"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        // A few snapshots stay bars, not slabs across the page.
                        Layout.maximumWidth: 72
                        Layout.alignment: Qt.AlignBottom
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        checked: modelData.chosen
                        indicator: null
                        Accessible.name: modelData.tooltip
                        Accessible.onPressAction: clicked()
                        Accessible.onToggleAction: clicked()
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: modelData.tooltip
                        onClicked: view.choose(modelData.id)

                        contentItem: ColumnLayout {
                            spacing: 2

                            Item {
                                Layout.fillHeight: true
                            }

                            UiText {
                                objectName: "snapshotBarValue"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: bar.modelData.value
                                textFormat: Text.PlainText
                                font: Qt.font({ family: Theme.fontFamily, pixelSize: 9 })
                                color: bar.modelData.chosen ? Theme.text : Theme.secondaryText
                            }

                            Rectangle {
                                objectName: "snapshotBarFill"
                                Layout.fillWidth: true
                                Layout.preferredHeight: Math.max(2, 100 * bar.modelData.fraction)
                                radius: 4
                                color: bar.modelData.chosen ? Theme.accent : Theme.tint(Theme.accent, 0.4)
                                border.width: bar.visualFocus ? 2 : 0
                                border.color: Theme.focusRing
                            }

                            UiText {
                                id: barLabel
                                objectName: "snapshotBarLabel"
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                // A label too wide for its bar goes on two lines (day, then time), not cut short.
                                readonly property bool fits: labelMetrics.advanceWidth(bar.modelData.label) <= width
                                elide: fits ? Text.ElideRight : Text.ElideNone
                                maximumLineCount: 2
                                text: fits ? bar.modelData.label : bar.modelData.label.replace(", ", "\n")
                                FontMetrics { id: labelMetrics; font: barLabel.font }
                                textFormat: Text.PlainText
                                font: Qt.font({ family: Theme.fontFamily, pixelSize: 9 })
                                color: Theme.secondaryText
                            }
                        }
                        background: null
                    }
                }
                Item { Layout.fillWidth: true; visible: view.bars.length * 77 < chart.width }
            }
        }

        UiText {
            objectName: "chosenSnapshotTotal"
            visible: view.snapshotCount > 0
            text: view.chosenTotalText
            font: Theme.bold(Theme.title1)
            color: Theme.text
        }

        UiText {
            objectName: "growthHeadline"
            visible: view.snapshotCount > 0
            text: view.growthHeadline
            font: Theme.headline
            color: Theme.secondaryText
        }

        InsetList {
            title: "Growth since previous snapshot"
            objectName: "growthList"
            visible: view.growth.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.growth
            delegate: Item {
                id: growthRow

                required property var modelData

                objectName: "growthRow"
                width: ListView.view ? ListView.view.width : 0
                implicitHeight: 30
                height: implicitHeight

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 10

                    UiText {
                        objectName: "growthName"
                        Layout.fillWidth: true
                        text: growthRow.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font: Theme.body
                        color: Theme.text
                    }

                    UiText {
                        objectName: "growthIncrease"
                        text: growthRow.modelData.increaseText
                        font: Theme.body
                        color: Theme.secondaryText
                    }
                }
            }
        }

        Item {
            visible: view.growth.length === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
