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
    readonly property bool showMap: BrowserModel.atRoot && !BrowserModel.searching
    // The height the selection bar takes while it is hidden (0 while shown).
    property real barAllowance: 0
    readonly property real rowHeight: BrowserModel.searching ? 50 : 46
    readonly property real listMinimum: 5 * rowHeight + 12

    function focusSearch() {
        searchField.forceActiveFocus()
        searchField.selectAll()
        header.contentY = Math.max(0, Math.min(searchBox.y, header.contentHeight - header.height))
    }
    function moveCurrent(step) {
        const count = entryList.count
        if (count === 0) return
        let next = entryList.currentIndex < 0 ? (step > 0 ? 0 : count - 1) : entryList.currentIndex + step
        next = Math.max(0, Math.min(count - 1, next))
        entryList.currentIndex = next
        entryList.positionViewAtIndex(next, ListView.Contain)
        const item = entryList.itemAtIndex(next)
        if (item) AppModel.select(item.entry) // qmllint disable type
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
        return item ? item.entry : undefined // qmllint disable type
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        visible: page.current.valid

        RowLayout {
            id: toolbar
            Layout.fillWidth: true
            StandardButton {
                objectName: "backButton"
                text: "Back"
                iconName: "chevron.left"
                enabled: !BrowserModel.atRoot || BrowserModel.searching
                onClicked: BrowserModel.back()
            }
            Item { Layout.fillWidth: true }
            // Paste has its place in the toolbar, so that showing it moves no row.
            StandardButton {
                objectName: "pasteRowButton"
                visible: AppModel.selectionCount === 0 && !BrowserModel.searching && AppModel.pasteDestination !== ""
                         && AppModel.pasteboardHasItems
                text: "Paste"
                iconName: "clipboard"
                onClicked: BrowserModel.paste()
            }
            StandardButton {
                objectName: "refreshButton"
                iconName: "arrow.clockwise"
                tooltip: "Refresh"
                Accessible.name: "Refresh"
                implicitWidth: 34
                leftPadding: 6
                rightPadding: 6
                onClicked: BrowserModel.scan(false)
            }
        }

        // Title, size, search and map; at small sizes they scroll within the room
        // left by a list of at least five rows. The room does not depend on
        // whether the selection bar is shown, so ticking moves no row.
        Flickable {
            id: header
            objectName: "browseHeader"
            Layout.fillWidth: true
            readonly property real room: page.height - page.barAllowance - toolbar.height - 2 * 12 - page.listMinimum
            Layout.preferredHeight: Math.max(0, Math.min(headerColumn.implicitHeight, room))
            contentWidth: width
            contentHeight: headerColumn.implicitHeight
            clip: contentHeight > height
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: header.contentHeight > header.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                contentItem: ScrollKnob {}
            }
            ColumnLayout {
                id: headerColumn
                // A gutter for the scroll knob when the room is small enough to scroll.
                width: header.width - (header.room < 380 ? 12 : 0)
                spacing: 12

                // In a short window the size and path sit beside the title.
                GridLayout {
                    readonly property bool compact: header.room < 260
                    Layout.fillWidth: true
                    columns: compact ? 2 : 1
                    columnSpacing: 14
                    rowSpacing: 6

                    UiText {
                        objectName: "browseTitle"
                        Layout.fillWidth: !parent.compact
                        Layout.maximumWidth: parent.compact ? page.width * 0.55 : -1
                        text: BrowserModel.searching ? "Search Results" : page.current.name
                        font: Theme.sized(28, true)
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                    }

                    ColumnLayout {
                        visible: !BrowserModel.searching
                        spacing: 2
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        UiText {
                            objectName: "browseSize"
                            text: page.current.sizeText
                            font: Theme.title3
                            color: Theme.secondaryText
                        }
                        SelectableText {
                            visible: !BrowserModel.atRoot
                            Layout.fillWidth: true
                            fullText: page.current.path
                            maximumLines: 2
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: searchRow.implicitHeight + 18
                    radius: 8
                    color: Theme.tint(Theme.secondaryText, 0.10)
                    FocusRing { control: searchField; inset: -2; cornerRadius: 9 }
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
                            text: BrowserModel.query
                            font: Theme.body
                            color: Theme.text
                            selectionColor: Theme.tint(Theme.accent, 0.35)
                            selectedTextColor: Theme.text
                            padding: 0
                            background: Item {}
                            selectByMouse: true
                            Accessible.name: "Search System Data"
                            onTextEdited: BrowserModel.query = text
                            Keys.onEscapePressed: BrowserModel.back()
                            Keys.onDownPressed: { entryList.forceActiveFocus(); page.moveCurrent(1) }
                        }
                        PlainButton {
                            objectName: "clearSearchButton"
                            visible: BrowserModel.searching
                            iconName: "xmark.circle.fill"
                            iconSize: 14
                            color: Theme.secondaryText
                            tooltip: "Clear search"
                            onClicked: BrowserModel.query = ""
                        }
                    }
                }

                RowLayout {
                    visible: page.showMap
                    Layout.fillWidth: true
                    SymbolIcon { name: "info.circle"; size: 12; color: Theme.secondaryText }
                    UiText {
                        objectName: "coverageCaption"
                        text: BrowserModel.denied < 1 ? "Classification may differ from macOS" : "Some locations are unreadable" // qmllint disable type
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
                    visible: !BrowserModel.searching && page.current.childCount > 0
                    Layout.fillWidth: true
                    legend: BrowserModel.atRoot
                    entries: visible ? page.current.firstChildren(9) : []
                    total: page.current.bytes
                }

            }
        }

        Rectangle {
            objectName: "entryListCard"
            visible: entryList.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: page.listMinimum
            radius: 10
            color: Theme.controlBackground
            border.width: Theme.dark ? 0 : 1
            border.color: Theme.gridLine
            clip: true
            // The list's own focus ring; the current row carries a ring of its own.
            FocusRing { control: entryList; inset: 0; cornerRadius: 10; z: 2 }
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
                Accessible.name: BrowserModel.searching ? "Search Results" : page.current.name
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    minimumSize: 0.05
                    objectName: "entryScrollBar"
                    contentItem: ScrollKnob {}
                }
                delegate: SelectableRow {
                    entry: model.entry
                    ticked: model.ticked
                    width: ListView.view.width
                    showPath: BrowserModel.searching
                    shareOf: BrowserModel.searching ? 0 : page.current.bytes
                    current: ListView.isCurrentItem && ListView.view.activeFocus
                }
                Keys.onUpPressed: page.moveCurrent(-1)
                Keys.onDownPressed: page.moveCurrent(1)
                Keys.onReturnPressed: page.openCurrent()
                Keys.onEnterPressed: page.openCurrent()
                Keys.onSpacePressed: page.tickCurrent()
                Keys.onEscapePressed: BrowserModel.back()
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
                text: BrowserModel.searching ? "No matching items" : "This folder is empty"
                color: Theme.secondaryText
            }
        }
    }

}
