import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Volmira

// The current folder of the scanned tree: size, search, storage map at the top
// level, and its children or the search results.
Item {
    id: page
    objectName: "browsePage"
    readonly property var current: AppModel.current
    readonly property bool showMap: AppModel.atRoot && !AppModel.searching

    function focusSearch() { searchField.forceActiveFocus(); searchField.selectAll() }
    function moveCurrent(step) {
        const count = entryList.count
        if (count === 0) return
        let next = entryList.currentIndex < 0 ? (step > 0 ? 0 : count - 1) : entryList.currentIndex + step
        next = Math.max(0, Math.min(count - 1, next))
        entryList.currentIndex = next
        entryList.positionViewAtIndex(next, ListView.Contain)
        const item = entryList.itemAtIndex(next)
        if (item) AppModel.select(item.entry)
    }
    function openCurrent() {
        const entry = currentEntry()
        if (entry && entry.directory) AppModel.navigateTo(entry)
    }
    function tickCurrent() {
        const entry = currentEntry()
        if (entry) AppModel.setChecked(entry, !AppModel.isChecked(entry.path))
    }
    function currentEntry() {
        const item = entryList.currentIndex >= 0 ? entryList.itemAtIndex(entryList.currentIndex) : null
        return item ? item.entry : undefined
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        visible: page.current.valid

        RowLayout {
            Layout.fillWidth: true
            StandardButton {
                objectName: "backButton"
                text: "Back"
                iconName: "chevron.left"
                enabled: !AppModel.atRoot || AppModel.searching
                onClicked: AppModel.back()
            }
            Item { Layout.fillWidth: true }
            StandardButton {
                objectName: "refreshButton"
                iconName: "arrow.clockwise"
                tooltip: "Refresh"
                Accessible.name: "Refresh"
                implicitWidth: 34
                leftPadding: 6
                rightPadding: 6
                onClicked: AppModel.scan(false)
            }
        }

        UiText {
            objectName: "browseTitle"
            Layout.fillWidth: true
            text: AppModel.searching ? "Search Results" : page.current.name
            font: Theme.sized(28, true)
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }

        ColumnLayout {
            visible: !AppModel.searching
            spacing: 2
            Layout.fillWidth: true
            Layout.topMargin: -6
            UiText {
                objectName: "browseSize"
                text: page.current.sizeText
                font: Theme.title3
                color: Theme.secondaryText
            }
            SelectableText {
                visible: !AppModel.atRoot
                Layout.fillWidth: true
                fullText: page.current.path
                maximumLines: 2
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: searchRow.implicitHeight + 18
            radius: 8
            color: Theme.tint(Theme.secondaryText, 0.10)
            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.margins: 9
                spacing: 6
                SymbolIcon {
                    name: "magnifyingglass"
                    size: 14
                    color: Theme.secondaryText
                }
                TextField {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: "Search System Data"
                    placeholderTextColor: Theme.secondaryText
                    text: AppModel.query
                    font: Theme.body
                    color: Theme.text
                    selectionColor: Theme.tint(Theme.accent, 0.35)
                    selectedTextColor: Theme.text
                    padding: 0
                    background: Item {}
                    selectByMouse: true
                    Accessible.name: "Search System Data"
                    onTextEdited: AppModel.query = text
                    Keys.onEscapePressed: AppModel.back()
                    Keys.onDownPressed: { entryList.forceActiveFocus(); page.moveCurrent(1) }
                }
                PlainButton {
                    objectName: "clearSearchButton"
                    visible: AppModel.searching
                    iconName: "xmark.circle.fill"
                    iconSize: 14
                    color: Theme.secondaryText
                    tooltip: "Clear search"
                    onClicked: AppModel.query = ""
                }
            }
        }

        RowLayout {
            visible: page.showMap
            Layout.fillWidth: true
            SymbolIcon { name: "info.circle"; size: 12; color: Theme.secondaryText }
            UiText {
                objectName: "coverageCaption"
                text: AppModel.denied < 1 ? "Classification may differ from macOS" : "Some locations are unreadable"
                font: Theme.caption
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "reviewCoverageButton"
                text: "Review Coverage"
                font: Theme.caption
                color: Theme.accent
                onClicked: AppModel.page = "coverage"
            }
        }

        StorageMap {
            objectName: "storageMap"
            visible: page.showMap
            Layout.fillWidth: true
            entries: page.showMap ? AppModel.current.childEntries : []
            total: page.current.bytes
        }

        RowLayout {
            visible: AppModel.selectionCount === 0 && !AppModel.searching && AppModel.pasteDestination !== ""
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            StandardButton {
                objectName: "pasteRowButton"
                text: "Paste"
                iconName: "clipboard"
                onClicked: AppModel.paste()
            }
        }

        Rectangle {
            objectName: "entryListCard"
            visible: entryList.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: Theme.controlBackground
            border.width: Theme.dark ? 0 : 1
            border.color: Theme.gridLine
            clip: true
            ListView {
                id: entryList
                objectName: "entryList"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                model: AppModel.rows
                boundsBehavior: Flickable.StopAtBounds
                flickDeceleration: 4000
                maximumFlickVelocity: 6000
                reuseItems: true
                cacheBuffer: 400
                currentIndex: -1
                activeFocusOnTab: true
                keyNavigationEnabled: false
                highlightMoveDuration: 0
                Accessible.role: Accessible.List
                Accessible.name: AppModel.searching ? "Search Results" : page.current.name
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    minimumSize: 0.05
                    contentItem: ScrollKnob {}
                }
                delegate: SelectableRow {
                    entry: model.entry
                    width: ListView.view.width
                    showPath: AppModel.searching
                    current: ListView.isCurrentItem && ListView.view.activeFocus
                }
                Keys.onUpPressed: page.moveCurrent(-1)
                Keys.onDownPressed: page.moveCurrent(1)
                Keys.onReturnPressed: page.openCurrent()
                Keys.onEnterPressed: page.openCurrent()
                Keys.onSpacePressed: page.tickCurrent()
                Keys.onEscapePressed: AppModel.back()
                Connections {
                    target: AppModel.rows
                    function onModelReset() { entryList.currentIndex = -1 }
                }
            }
        }

        Item {
            visible: entryList.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            UiText {
                objectName: "emptyListText"
                anchors.centerIn: parent
                text: AppModel.searching ? "No matching items" : "This folder is empty"
                color: Theme.secondaryText
            }
        }
    }

}
