import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// Library storage grouped by the app that likely owns it; one group open at a time.
Item {
    id: section
    objectName: "appStoragePage"

    AppStorageView {
        id: view
        bridge: AppModel
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        UiText {
            objectName: "appStorageTitle"
            text: "App Storage"
            font: Theme.bold(Theme.largeTitle)
            color: Theme.text
            Accessible.role: Accessible.Heading
        }

        UiText {
            objectName: "appStorageDescription"
            Layout.fillWidth: true
            text: "Caches, logs, support files and containers grouped by likely app. Names are inferred from folder identifiers."
            font: Theme.body
            color: Theme.secondaryText
            wrapMode: Text.WordWrap
        }

        InsetList {
            id: groupList
            title: "App storage groups"
            objectName: "appGroupsList"
            visible: !view.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: view.rows
            entryAt: index => {
                const item = groupList.model[index]
                return item && item.kind !== "group" ? item.entry : undefined
            }
            delegate: Item {
                id: row

                required property var modelData
                required property int index
                // Return on a group opens or closes it; on an item it selects it.
                function activate() {
                    if (row.modelData.kind === "group") view.toggle(row.modelData.id)
                    else AppModel.select(row.modelData.entry)
                }

                width: ListView.view ? ListView.view.width : 0
                height: loader.item ? loader.item.implicitHeight : 0 // qmllint disable type

                Loader {
                    id: loader
                    width: parent.width
                    sourceComponent: row.modelData.kind === "group" ? groupHeader : groupItem
                }

                Component {
                    id: groupHeader

                    // The 4 points above and below the item, then the header itself.
                    Item {
                        implicitHeight: header.implicitHeight + 8

                        AbstractButton {
                            id: header
                            objectName: "appGroupHeader"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            implicitHeight: Math.max(26, headerRow.implicitHeight + 6)
                            hoverEnabled: true
                            // The list is one Tab stop: Return on the current row opens or closes its group.
                            focusPolicy: Qt.NoFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: (row.modelData.expanded ? "Collapse " : "Expand ") + row.modelData.name + ", "
                                             + row.modelData.sizeText
                            Accessible.onPressAction: clicked()
                            ToolTip.visible: hovered
                            ToolTip.delay: 800
                            ToolTip.text: row.modelData.expanded ? "Hide the items of this app" : "Show the items of this app"
                            onClicked: view.toggle(row.modelData.id)

                            background: Rectangle {
                                radius: 6
                                color: header.pressed ? Theme.tint(Theme.text, 0.08)
                                                      : header.hovered ? Theme.tint(Theme.text, 0.04) : "transparent"
                                border.width: header.visualFocus ? 2 : 0
                                border.color: Theme.focusRing
                            }

                            contentItem: RowLayout {
                                id: headerRow
                                spacing: 8

                                SymbolIcon {
                                    objectName: "appGroupChevron"
                                    Layout.leftMargin: 6
                                    Layout.alignment: Qt.AlignVCenter
                                    name: row.modelData.expanded ? "chevron.down" : "chevron.right"
                                    color: Theme.secondaryText
                                    size: 11
                                }

                                UiText {
                                    objectName: "appGroupName"
                                    Layout.fillWidth: true
                                    text: row.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Theme.headline
                                    color: Theme.text
                                }

                                UiText {
                                    objectName: "appGroupSize"
                                    Layout.rightMargin: 6
                                    text: row.modelData.sizeText
                                    font: Theme.body
                                    color: Theme.secondaryText
                                }
                            }
                        }
                    }
                }

                Component {
                    id: groupItem

                    Item {
                        implicitHeight: entryRow.implicitHeight + 6

                        SelectableRow {
                            id: entryRow
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            entry: row.modelData.entry
                            showPath: true
                            current: row.ListView.isCurrentItem && !!row.ListView.view && row.ListView.view.activeFocus
                            tickFocused: row.ListView.isCurrentItem && groupList.ticking.tickFocus
                        }
                    }
                }
            }
        }

        Item {
            visible: view.empty
            Layout.fillWidth: true
            Layout.fillHeight: true

            UiText {
                objectName: "noAppStorage"
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "No readable app storage found."
                font: Theme.body
                color: Theme.secondaryText
            }
        }
    }
}
