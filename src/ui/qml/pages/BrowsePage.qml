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
    readonly property real rowHeight: BrowserModel.searching ? 50 : 46
    readonly property real listMinimum: 5 * rowHeight + 12

    // The header scrolls with the rows; these reach into it.
    readonly property Item map: storageMap
    // With the treemap the header stays and a splitter divides it from the rows: the
    // map's height is the user's, between a folded map and five rows left below it.
    readonly property bool splitMap: storageMap.visible && storageMap.treemapShown
    readonly property real splitterHeight: 12
    readonly property real mapMinimum: storageMap.chromeHeight + storageMap.treemapMinimum
    // The header above the map: title, search and, at the top, the coverage line.
    readonly property real headerAboveMap: titleGrid.implicitHeight + searchBox.implicitHeight + 24
                                           + (coverageRow.visible ? coverageRow.implicitHeight + 12 : 0)
    // The selection bar below the page (the window sets it): the map keeps its height when it
    // comes and goes, so a click that shows it moves no block under the pointer.
    property real selectionBarHeight: 0
    readonly property real mapMaximum: Math.max(mapMinimum, listArea.height + selectionBarHeight - headerAboveMap
                                                - splitterHeight - 6 - 5 * rowHeight)
    // Unchosen: about half the page.
    readonly property real mapDefault: Math.round((page.height + selectionBarHeight) / 2)
    property real mapDragged: -1
    readonly property real mapWanted: mapDragged >= 0 ? mapDragged : (AppModel.mapHeight > 0 ? AppModel.mapHeight : mapDefault)
    readonly property real mapHeight: Math.round(Math.max(mapMinimum, Math.min(mapMaximum, mapWanted)))
    // In a short window the size and path sit beside the title.
    readonly property bool compactHeader: page.height < 600

    function focusSearch() {
        entryList.positionViewAtBeginning()
        searchField.forceActiveFocus()
        searchField.selectAll()
    }
    // The list takes the keyboard, on its current row (the first when it has none).
    function focusList() {
        entryList.forceActiveFocus(Qt.OtherFocusReason)
        if (entryList.currentIndex < 0 && entryList.count > 0) entryList.currentIndex = 0
        if (entryList.currentIndex >= 0) ticking.show(entryList.currentIndex)
    }
    ListTicking {
        id: ticking
        list: entryList
        pageRows: page.pageRows
        entryAt: index => AppModel.rows.entryAt(index)
    }
    // Rows that fit below the part of the header still in view, at least one.
    readonly property int pageRows: {
        const headerShown = Math.max(0, headerColumn.height + 18 - (entryList.contentY - entryList.originY))
        return Math.max(1, Math.floor((entryList.height - headerShown) / rowHeight) - 1)
    }
    // True when the current row was a folder and opened.
    function openCurrent() {
        const entry = currentEntry()
        if (!entry.directory) return false
        AppModel.navigateTo(entry)
        return true
    }
    // Going up (Back, the enclosing folder) makes the folder left the current row.
    property string shownPath: ""
    onCurrentChanged: {
        const left = shownPath
        shownPath = current && current.valid ? current.path : ""
        if (left.length > 0 && shownPath.length > 0 && left.startsWith(shownPath + "/"))
            Qt.callLater(page.markLeft, left)
        else {
            entryList.pinnedTop = true
            entryList.keepTop()
        }
    }
    function markLeft(left) {
        const row = AppModel.rowOf(left)
        if (row < 0) return
        entryList.currentIndex = row
        entryList.positionViewAtIndex(row, ListView.Contain)
        if (!searchField.activeFocus) entryList.forceActiveFocus()
    }
    // A block chosen in the map: the row of its top-level block becomes the current row.
    function followBlock(top) {
        const row = top && top.valid ? AppModel.rowOf(top.path) : -1
        if (row < 0) return
        entryList.currentIndex = row
        entryList.positionViewAtIndex(row, ListView.Contain)
    }
    // The current row's entry; not valid when there is none.
    function currentEntry(): entry {
        return AppModel.rows.entryAt(entryList.currentIndex)
    }
    // The current row's menu from the keyboard (the Menu key, Shift+F10), beside its name.
    function openRowMenu() {
        const row = entryList.currentItem
        if (!row || !currentEntry().valid) return
        const at = row.mapToItem(rowMenu.parent, 24, row.height / 2)
        rowMenu.openFor(currentEntry(), false, at.x, at.y)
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
                onClicked: Navigation.back()
            }
            PathBar {
                Layout.fillWidth: true
                Layout.leftMargin: 6
            }
            // Paste has its place in the toolbar, so that showing it moves no row.
            StandardButton {
                objectName: "pasteRowButton"
                visible: AppModel.selectionCount === 0 && !BrowserModel.searching && AppModel.pasteDestination !== ""
                         && AppModel.pasteboardHasItems
                text: "Paste"
                iconName: "clipboard"
                onClicked: Transfers.paste()
            }
            StandardButton {
                objectName: "refreshButton"
                iconName: "arrow.clockwise"
                tooltip: "Refresh"
                Accessible.name: "Refresh"
                implicitWidth: 34
                leftPadding: 6
                rightPadding: 6
                onClicked: ScanSession.scan(false)
            }
        }

        // The rows and, above them, the page's header in one scrolling column.
        Item {
            id: listArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: page.listMinimum
            // The header scrolls out at the top; a margin keeps focus rings inside.
            clip: true

            // The rows' card: drawn behind them, from below the header to the last row or the bottom.
            Rectangle {
                objectName: "entryListCard"
                visible: entryList.count > 0 && height > 0
                readonly property real rowsTop: page.splitMap ? entryList.y : headerColumn.y + headerColumn.height + 12
                readonly property real rowsBottom: entryList.y + entryList.contentHeight + entryList.originY - entryList.contentY
                                                   - (entryList.footerItem ? entryList.footerItem.height : 0) + 6
                y: Math.max(page.splitMap ? entryList.y : 0, rowsTop)
                width: parent.width - 12
                height: Math.max(0, Math.min(parent.height, rowsBottom) - y)
                radius: 10
                color: Theme.controlBackground
                border.width: Theme.dark ? 0 : 1
                border.color: Theme.gridLine
                // The list's own focus ring; the current row carries a ring of its own.
                FocusRing { control: entryList; inset: 0; cornerRadius: 10; z: 2 }
            }
            ColumnLayout {
                id: headerColumn
                objectName: "browseHeader"
                // Scrolls with the rows, above the list (so the list's focus never passes into it);
                // with the splitter it stays.
                y: page.splitMap ? 0 : -(entryList.contentY - entryList.originY)
                z: 1
                x: 3
                width: listArea.width - 18
                spacing: 12

                // In a short window the size and path sit beside the title.
                GridLayout {
                    id: titleGrid
                    readonly property bool compact: page.compactHeader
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
                    id: searchBox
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
                            Keys.onEscapePressed: Navigation.back()
                            Keys.onDownPressed: { entryList.forceActiveFocus(); ticking.moveTo(entryList.currentIndex + 1, Qt.NoModifier) }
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
                    id: coverageRow
                    visible: page.showMap
                    Layout.fillWidth: true
                    SymbolIcon { name: "info.circle"; size: 12; color: Theme.secondaryText }
                    UiText {
                        objectName: "coverageCaption"
                        text: BrowserModel.denied < 1 ? "Classification may differ from macOS" : "Some locations are unreadable"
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
                    id: storageMap
                    objectName: "storageMap"
                    visible: !BrowserModel.searching && page.current.childCount > 0
                    Layout.fillWidth: true
                    legend: BrowserModel.atRoot
                    entries: visible ? page.current.firstChildren(9) : []
                    total: page.current.bytes
                    folder: visible ? page.current : undefined
                    mapStyle: AppModel.mapStyle
                    fillsHeight: page.splitMap
                    Layout.preferredHeight: page.splitMap ? page.mapHeight : -1
                    onStyleChosen: style => AppModel.mapStyle = style
                    onBlockSelected: (entry, top) => page.followBlock(top)
                }

            }
            // The splitter between the map and the rows: drag to give the map its height.
            Item {
                id: splitter
                objectName: "mapSplitter"
                visible: page.splitMap
                y: headerColumn.height
                width: parent.width - 12
                height: page.splitterHeight
                z: 2
                Rectangle {
                    anchors.centerIn: parent
                    width: 36
                    height: 4
                    radius: 2
                    color: splitDrag.containsMouse || splitDrag.pressed ? Theme.secondaryText : Theme.tertiaryText
                }
                MouseArea {
                    id: splitDrag
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.SizeVerCursor
                    property real startY: 0
                    property real startHeight: 0
                    onPressed: mouse => {
                        startY = mapToItem(listArea, mouse.x, mouse.y).y
                        startHeight = page.mapHeight
                        page.mapDragged = startHeight
                    }
                    onPositionChanged: mouse => {
                        if (!pressed) return
                        const dy = mapToItem(listArea, mouse.x, mouse.y).y - startY
                        page.mapDragged = Math.max(page.mapMinimum, Math.min(page.mapMaximum, startHeight + dy))
                    }
                    onReleased: {
                        AppModel.mapHeight = page.mapHeight
                        page.mapDragged = -1
                    }
                    // Back to the default.
                    onDoubleClicked: {
                        page.mapDragged = -1
                        AppModel.mapHeight = 0
                    }
                }
            }
            // Right-click on a row, or the Menu key or Shift+F10 on the current one: Open, Reveal, Copy Path, Move to Trash….
            EntryContextMenu { id: rowMenu }
            ListView {
                id: entryList
                objectName: "entryList"
                anchors.fill: parent
                anchors.topMargin: page.splitMap ? headerColumn.height + page.splitterHeight : 0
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
                // The keys place the current row themselves (ListTicking.show); the view's own
                // tracking of it misjudges rows far below the header.
                highlightFollowsCurrentItem: false
                Accessible.role: Accessible.List
                Accessible.name: BrowserModel.searching ? "Search Results" : page.current.name
                Accessible.description: Theme.rowCountText(count)
                // Room for the page's header, which scrolls with the rows.
                header: Item {
                    width: 1
                    height: page.splitMap ? 6 : headerColumn.height + 18
                    onHeightChanged: entryList.keepTop()
                }
                // Until the user scrolls or moves through the rows, the list stays at its top
                // while the header changes height (a map laid out, a style chosen, a resize).
                property bool pinnedTop: true
                function keepTop() { if (pinnedTop) topTimer.restart() }
                // After the layout of this frame, like Qt.callLater.
                Timer { id: topTimer; interval: 0; onTriggered: entryList.positionViewAtBeginning() }
                // A selection bar that comes or goes changes the height: the current row stays in view.
                onHeightChanged: {
                    keepTop()
                    if (!pinnedTop && currentIndex >= 0) ticking.showCurrent()
                }
                onMovementEnded: pinnedTop = contentY <= originY + 1
                onCurrentIndexChanged: if (currentIndex >= 0) pinnedTop = false
                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: entryList.count === 0 ? Math.max(80, listArea.height - headerColumn.height - 18) : 6
                    UiText {
                        objectName: "emptyListText"
                        visible: entryList.count === 0
                        anchors.centerIn: parent
                        text: BrowserModel.searching ? "No matching items" : "This folder is empty"
                        color: Theme.secondaryText
                    }
                }
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    minimumSize: 0.05
                    objectName: "entryScrollBar"
                    contentItem: ScrollKnob {}
                }
                delegate: SelectableRow {
                    entry: model.entry
                    // Undefined for a moment while a released row leaves.
                    ticked: model.ticked === true
                    x: 6
                    width: ListView.view.width - 24
                    showPath: BrowserModel.searching
                    shareOf: BrowserModel.searching ? 0 : page.current.bytes
                    // The colour of the row's block in the map, when it has one.
                    chipColor: !BrowserModel.searching && page.map && page.map.visible ? page.map.chipColor(model.entry) : "transparent"
                    current: ListView.isCurrentItem && ListView.view.activeFocus
                    tickFocused: ListView.isCurrentItem && ticking.tickFocus
                }
                Keys.onReturnPressed: page.openCurrent()
                Keys.onEnterPressed: page.openCurrent()
                // The row's "›": reached from the keyboard with Right, not with Tab.
                Keys.onRightPressed: page.openCurrent()
                Keys.onMenuPressed: page.openRowMenu()
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                        page.openRowMenu()
                        event.accepted = true
                    } else if (ticking.handle(event)) {
                        event.accepted = true
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: eventPoint => {
                        const at = eventPoint.position
                        const row = entryList.indexAt(at.x + entryList.contentX, at.y + entryList.contentY)
                        if (row < 0) return
                        entryList.currentIndex = row
                        rowMenu.openFor(AppModel.rows.entryAt(row), false)
                    }
                }
                Keys.onEscapePressed: Navigation.back()
                // A new folder starts on its first row; going up, markLeft puts it on the folder left.
                Connections {
                    target: AppModel.rows
                    function onModelReset() {
                        entryList.currentIndex = entryList.count > 0 ? 0 : -1
                        ticking.tickFocus = false
                        ticking.anchor = -1
                        ticking.rangeEnd = -1
                        // Not a move of the user's: the list stays at its top.
                        entryList.pinnedTop = true
                        entryList.keepTop()
                    }
                }
            }
        }
    }

}
