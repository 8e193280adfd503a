import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Volmira

// A proportional bar of the first eight entries with a gray remainder. With
// `legend` (the root) a legend follows; below the root blocks have a minimum
// width and entries too small for it join the remainder ("Other"). With
// `mapStyle` "treemap" a nested treemap of `folder` takes the bar's place.
Rectangle {
    id: map
    property var entries: []
    property real total: 0
    property bool legend: true
    property var folder
    property string mapStyle: "bar"
    property real treemapHeight: 220
    // The page gives the map its height (the splitter's): the treemap takes what the header leaves.
    property bool fillsHeight: false
    readonly property real treemapMinimum: 72
    // The height of everything but the treemap.
    readonly property real chromeHeight: 28 + styleHeader.implicitHeight + column.spacing
    readonly property bool treemapShown: mapStyle === "treemap"
    // Rows 0 … keyedCount-1 of the folder have a block, in colour i of mapColors.
    readonly property int keyedCount: treemapShown ? treemap.topCount : shown.length
    signal styleChosen(string style)
    // A block was selected with a click or a key: `top` is the entry of its top-level block, whose row follows.
    signal blockSelected(var entry, var top)
    // The bar's colour index of an entry of the folder.
    readonly property var keyIndex: {
        let index = {}
        if (!treemapShown)
            for (let i = 0; i < shown.length; ++i) index[shown[i].path] = i
        return index
    }
    // The block colour of an entry of the folder, or transparent when it has no block.
    function chipColor(entry) {
        if (!entry) return "transparent"
        if (treemapShown) return treemap.ready && treemap.revision > 0 ? treemap.topColorOf(entry.path) : "transparent"
        const i = keyIndex[entry.path]
        return i === undefined ? "transparent" : Theme.mapColors[i % 8]
    }
    // Below the root a block narrower than this joins "Other".
    property real minimumBlock: legend ? 1 : 4
    property int focusIndex: 0
    readonly property var first8: entries.length <= 8 ? entries : entries.slice(0, 8)
    // The 2-point gaps between blocks: at most one after each of the first eight
    // but the last, and one before "Other" when there is a remainder; so one
    // block alone fills the bar.
    readonly property int gapCount: {
        let sum = 0
        for (let i = 0; i < first8.length; ++i) sum += first8[i].bytes
        return Math.max(0, first8.length - 1 + (total - sum >= 1 ? 1 : 0))
    }
    readonly property real available: Math.max(0, bar.width - 2 * gapCount)
    readonly property var shown: {
        if (legend || total < 1) return first8
        let kept = []
        for (let i = 0; i < first8.length; ++i) {
            if (first8[i].bytes * available / total < minimumBlock) break
            kept.push(first8[i])
        }
        // An empty map would say nothing: keep at least the largest entry.
        if (kept.length === 0 && first8.length > 0) kept.push(first8[0])
        return kept
    }
    readonly property real shownBytes: {
        let sum = 0
        for (let i = 0; i < shown.length; ++i) sum += shown[i].bytes
        return sum
    }
    readonly property real remainder: Math.max(0, total - shownBytes)
    readonly property bool showsRemainder: remainder >= 1 && total >= 1
    readonly property int hoveredIndex: {
        for (let i = 0; i < blocks.count; ++i) {
            const block = blocks.itemAt(i)
            if (block && block.hovered) return i
        }
        return -1
    }
    readonly property int pointedIndex: hoveredIndex >= 0 ? hoveredIndex
                                        : (bar.activeFocus && focusIndex < shown.length ? focusIndex : -1)
    // The treemap's block under the pointer, else the selected one, else its focused top-level block.
    property int treemapHovered: -1
    property int treemapFocus: 0
    // The block chosen with a click or the arrows, kept by path across layouts (a resize, a rescan).
    property string selectedPath: ""
    readonly property int treemapSelected: treemap.ready && treemap.revision > 0 && selectedPath !== ""
                                           ? treemap.blockOf(selectedPath) : -1
    readonly property int treemapCurrent: treemapSelected >= 0 ? treemapSelected
                                          : (treemap.ready && treemap.revision > 0 ? treemap.topBlock(treemapFocus) : -1)
    readonly property int treemapPointed: treemapHovered >= 0 ? treemapHovered
                                          : treemapSelected >= 0 ? treemapSelected
                                          : (treemap.ready && treemap.revision > 0 && treemapView.activeFocus
                                             ? treemap.topBlock(treemapFocus) : -1)
    // The current block's menu from the keyboard (the Menu key, Shift+F10), inside the block.
    function openBlockMenu() {
        const block = map.blockData(map.treemapCurrent)
        if (block.valid && !block.other) blockMenu.openFor(block.entry, true, block.x + 12, block.y + 12)
    }
    // A block of the shown layout (not valid when there is none).
    function blockData(index: int): treemapBlock {
        return treemap.block(treemap.ready && treemap.revision > 0 ? index : -1)
    }
    // Path (from the shown folder), size, share and what it frees.
    function treemapText(index) {
        if (!treemap.ready) return ""
        const block = treemap.block(index)
        if (!block.name) return ""
        if (block.other) return "Other · " + block.sizeText + " · " + share(block.bytes)
        const entry = block.entry
        const base = map.folder && map.folder.valid ? map.folder.path + "/" : ""
        const path = base !== "" && entry.path.startsWith(base) ? entry.path.substring(base.length) : entry.path
        const freed = entry.freedText
        return path + " · " + block.sizeText + " · " + share(block.bytes) + (freed !== "" ? " · " + freed : "")
    }
    // The top-level block a block lies in.
    function topOf(index) {
        let block = treemap.block(index)
        while (block.parent >= 0) {
            index = block.parent
            block = treemap.block(index)
        }
        return index
    }
    function selectBlock(index) {
        const block = treemap.block(index)
        if (!block.entry.valid || block.other) return
        const top = topOf(index)
        map.selectedPath = block.entry.path
        const number = treemap.block(top).top
        if (number >= 0) map.treemapFocus = number
        AppModel.select(block.entry)
        map.blockSelected(block.entry, treemap.block(top).entry)
    }
    // Opens a folder's block (or an "Other" block's folder); a file's opens its folder with it selected.
    function activateBlock(index) {
        const block = treemap.block(index)
        if (block.entry.valid && !block.entry.unreadable) AppModel.jumpTo(block.entry)
    }
    function moveFocus(step) {
        if (!treemap.ready || treemap.topCount === 0) return
        const from = map.treemapSelected >= 0 ? treemap.block(map.topOf(map.treemapSelected)).top : map.treemapFocus
        const next = Math.max(0, Math.min(treemap.topCount - 1, (from < 0 ? 0 : from) + step))
        // Straight to the block's stand-in, before the bindings move it, so that focus
        // never rests on the map itself between two blocks.
        for (let i = 0; i < blockProxies.count; ++i) {
            const proxy = blockProxies.itemAt(i)
            if (proxy && proxy.number === next) proxy.forceActiveFocus() // qmllint disable
        }
        map.treemapFocus = next
        map.selectBlock(treemap.topBlock(next))
    }

    function blockWidth(bytes) {
        if (total < 1) return minimumBlock
        return Math.max(minimumBlock, bytes * available / total)
    }
    function share(bytes) { return Theme.shareText(bytes, total) }
    function describe(entry) { return entry.name + " · " + entry.sizeText + " · " + share(entry.bytes) }
    function activate(entry) {
        if (!entry) return
        if (entry.directory) AppModel.navigateTo(entry)
        else AppModel.select(entry)
    }

    onEntriesChanged: focusIndex = 0
    onFolderChanged: {
        treemapFocus = 0
        selectedPath = ""
    }
    radius: 10
    color: Theme.fill
    implicitHeight: column.implicitHeight + 28
    Accessible.role: Accessible.Grouping
    Accessible.name: "Storage Map"

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            id: styleHeader
            Layout.fillWidth: true
            spacing: 8
            UiText {
                text: "Storage Map"
                font: Theme.headline
            }
            UiText {
                objectName: "storagePointed"
                Layout.fillWidth: true
                visible: !map.legend || map.treemapShown
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font: Theme.caption
                color: Theme.secondaryText
                text: map.treemapShown ? (map.treemapPointed >= 0 && treemap.revision > 0 ? map.treemapText(map.treemapPointed) : "")
                      : map.pointedIndex >= 0 ? map.describe(map.shown[map.pointedIndex])
                      : (map.showsRemainder ? "Other · " + AppModel.sizeText(map.remainder) + " · " + map.share(map.remainder) : "")
            }
            Item { visible: map.legend && !map.treemapShown; Layout.fillWidth: true }
            // Bar or treemap: one Tab stop, Left and Right choose.
            FocusScope {
                id: styleChoice
                objectName: "mapStyleControl"
                implicitWidth: styleRow.implicitWidth + 4
                implicitHeight: styleRow.implicitHeight + 4
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTabList
                Accessible.name: "Map style"
                Accessible.description: (map.treemapShown ? "Treemap" : "Bar") + " is on"
                Keys.onLeftPressed: map.styleChosen("bar")
                Keys.onRightPressed: map.styleChosen("treemap")
                Keys.onSpacePressed: map.styleChosen(map.treemapShown ? "bar" : "treemap")
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: Theme.tint(Theme.text, Theme.dark ? 0.10 : 0.06)
                    border.width: 1
                    border.color: Theme.tint(Theme.text, 0.08)
                }
                FocusRing { control: styleChoice; cornerRadius: 7 }
                Row {
                    id: styleRow
                    x: 2
                    y: 2
                    Repeater {
                        model: [{ value: "bar", title: "Bar" }, { value: "treemap", title: "Treemap" }]
                        // Page tabs, so the role survives Qt's own role for buttons.
                        delegate: T.TabButton {
                            id: segment
                            required property var modelData
                            readonly property bool chosen: map.mapStyle === modelData.value
                            objectName: "mapStyle_" + modelData.value
                            focusPolicy: Qt.NoFocus
                            padding: 0
                            implicitWidth: segmentTitle.implicitWidth + 18
                            implicitHeight: segmentTitle.implicitHeight + 6
                            checked: chosen
                            Accessible.name: modelData.title
                            Accessible.selected: chosen
                            // The switch keeps the keyboard; a screen reader hears the style now on.
                            Accessible.focused: chosen && styleChoice.activeFocus
                            onChosenChanged: if (chosen && styleChoice.activeFocus) Accessibility.announceFocus(segment)
                            Accessible.onPressAction: clicked()
                            onClicked: map.styleChosen(modelData.value)
                            background: Rectangle {
                                radius: 4
                                color: segment.chosen ? (Theme.dark ? Theme.tint(Theme.text, 0.22) : "#ffffff") : "transparent"
                            }
                            contentItem: UiText {
                                id: segmentTitle
                                text: segment.modelData.title
                                font: Theme.caption
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }
        }

        // The nested map: one item draws every block; pointer and keys are handled here.
        // A click selects, a double click or Return opens, the right button offers the context menu.
        FocusScope {
            id: treemapView
            objectName: "treemapView"
            visible: map.treemapShown
            Layout.fillWidth: true
            Layout.fillHeight: map.fillsHeight
            Layout.minimumHeight: map.fillsHeight ? map.treemapMinimum : -1
            implicitHeight: map.fillsHeight ? map.treemapMinimum : map.treemapHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: "Treemap"
            Keys.onLeftPressed: map.moveFocus(-1)
            Keys.onUpPressed: map.moveFocus(-1)
            Keys.onRightPressed: map.moveFocus(1)
            Keys.onDownPressed: map.moveFocus(1)
            Keys.onReturnPressed: map.activateBlock(map.treemapCurrent)
            Keys.onEnterPressed: map.activateBlock(map.treemapCurrent)
            Keys.onSpacePressed: map.selectBlock(map.treemapCurrent)
            Keys.onMenuPressed: map.openBlockMenu()
            Keys.onPressed: event => {
                if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
                    map.openBlockMenu()
                    event.accepted = true
                }
            }
            Treemap {
                id: treemap
                objectName: "treemap"
                anchors.fill: parent
                visible: map.treemapShown
                folder: map.treemapShown && map.folder ? map.folder : undefined
                dark: Theme.dark
                font: Theme.caption
                figuresVersion: AppModel.figuresVersion
            }
            MouseArea {
                id: pointer
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: map.treemapHovered >= 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                onPositionChanged: mouse => map.treemapHovered = treemap.blockAt(mouse.x, mouse.y)
                onEntered: map.treemapHovered = treemap.blockAt(mouseX, mouseY)
                onExited: map.treemapHovered = -1
                onPressed: mouse => {
                    const index = treemap.blockAt(mouse.x, mouse.y)
                    if (index < 0) return
                    map.selectBlock(index)
                    if (mouse.button === Qt.RightButton) {
                        const block = treemap.block(index)
                        if (!block.other) blockMenu.openFor(block.entry, true)
                    }
                }
                onDoubleClicked: mouse => {
                    if (mouse.button === Qt.LeftButton) map.activateBlock(treemap.blockAt(mouse.x, mouse.y))
                }
            }
            EntryContextMenu { id: blockMenu }
            Connections {
                target: treemap
                // A new layout (a resize, another folder): the block under the pointer is found again.
                function onLaidOut() {
                    map.treemapHovered = pointer.containsMouse ? treemap.blockAt(pointer.mouseX, pointer.mouseY) : -1
                }
            }
            // The item draws every block itself: top-level blocks get an empty item
            // over them that assistive technology sees as a button; a window of them
            // around the focused one, so a folder of many files stays cheap.
            Repeater {
                id: blockProxies
                readonly property int span: Math.min(treemap.topCount, 200)
                readonly property int first: Math.max(0, Math.min(treemap.topCount - span, map.treemapFocus - span / 2))
                model: treemap.ready ? span : 0
                delegate: Item {
                    required property int index
                    readonly property int number: blockProxies.first + index
                    readonly property int blockIndex: treemap.ready && treemap.revision > 0 ? treemap.topBlock(number) : -1
                    readonly property treemapBlock block: map.blockData(blockIndex)
                    objectName: "treemapBlock"
                    x: block.x
                    y: block.y
                    width: block.width
                    height: block.height
                    // The current block holds the focus inside the map, so a screen reader
                    // hears each block the arrows reach; the map stays one Tab stop.
                    focus: number === map.treemapFocus
                    activeFocusOnTab: false
                    Accessible.role: Accessible.Button
                    Accessible.name: block.name ? block.name + ", " + block.sizeText + ", " + map.share(block.bytes) : ""
                    Accessible.focusable: true
                    Accessible.selected: map.treemapSelected === blockIndex
                    Accessible.onPressAction: map.activateBlock(blockIndex)
                }
            }
            // The hovered block, lit.
            Rectangle {
                readonly property treemapBlock block: map.blockData(map.treemapHovered)
                visible: map.treemapHovered >= 0
                x: block.x
                y: block.y
                width: block.width
                height: block.height
                color: Qt.rgba(1, 1, 1, 0.18)
                border.width: 1
                border.color: Theme.tint(Theme.text, 0.55)
            }
            // The selected block, outlined.
            Rectangle {
                objectName: "treemapSelection"
                readonly property treemapBlock block: map.blockData(map.treemapSelected)
                visible: map.treemapSelected >= 0
                x: block.x - 1
                y: block.y - 1
                width: block.width + 2
                height: block.height + 2
                color: "transparent"
                border.width: 2
                border.color: Theme.dark ? "#ffffff" : Qt.rgba(0, 0, 0, 0.8)
            }
            Rectangle {
                objectName: "focusRing"
                readonly property treemapBlock block: map.blockData(treemapView.activeFocus ? map.treemapCurrent : -1)
                visible: block.valid
                x: block.x - 2
                y: block.y - 2
                width: block.width + 4
                height: block.height + 4
                radius: 3
                color: "transparent"
                border.width: 2
                border.color: Theme.focusRing
            }
        }

        FocusScope {
            id: bar
            objectName: "storageBar"
            visible: !map.treemapShown
            Layout.fillWidth: true
            implicitHeight: 20
            activeFocusOnTab: map.shown.length > 0
            Accessible.role: Accessible.List
            Accessible.name: "Storage Map segments"
            Keys.onLeftPressed: map.focusIndex = Math.max(0, map.focusIndex - 1)
            Keys.onRightPressed: map.focusIndex = Math.min(map.shown.length - 1, map.focusIndex + 1)
            Keys.onReturnPressed: map.activate(map.shown[map.focusIndex])
            Keys.onEnterPressed: map.activate(map.shown[map.focusIndex])
            Keys.onSpacePressed: map.activate(map.shown[map.focusIndex])
            Row {
                spacing: 2
                height: 20
                Repeater {
                    id: blocks
                    model: map.shown
                    delegate: AbstractButton {
                        id: block
                        required property var modelData
                        required property int index
                        readonly property bool first: index === 0
                        readonly property bool last: index === map.shown.length - 1 && !map.showsRemainder
                        objectName: "storageBlock"
                        width: map.blockWidth(modelData.bytes)
                        height: 20
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        padding: 0
                        clip: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name + ", " + modelData.sizeText + ", " + map.share(modelData.bytes)
                        Accessible.onPressAction: clicked()
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: modelData.name + " · " + modelData.sizeText
                        onClicked: map.activate(modelData)
                        background: Rectangle {
                            x: block.first ? 0 : -6
                            width: block.width + (block.first ? 0 : 6) + (block.last ? 0 : 6)
                            height: 20
                            radius: 5
                            color: Theme.mapColors[block.index % Theme.mapColors.length]
                            opacity: block.hovered ? 0.82 : 1
                        }
                        contentItem: Item {}
                    }
                }
                Item {
                    objectName: "storageRemainder"
                    visible: map.showsRemainder
                    width: map.blockWidth(map.remainder)
                    height: 20
                    clip: true
                    Rectangle {
                        x: map.shown.length > 0 ? -6 : 0
                        width: parent.width + (map.shown.length > 0 ? 6 : 0)
                        height: 20
                        radius: 5
                        color: Theme.gray
                    }
                }
            }
            // The focused block, drawn over the bar's rounded clip.
            Rectangle {
                objectName: "focusRing"
                readonly property var target: bar.activeFocus ? blocks.itemAt(map.focusIndex) : null
                visible: !!target
                x: target ? target.x - 3 : 0
                y: -3
                width: target ? target.width + 6 : 0
                height: 26
                radius: 6
                color: "transparent"
                border.width: 2
                border.color: Theme.focusRing
            }
        }

        Grid {
            id: legendGrid
            visible: map.legend && !map.treemapShown
            Layout.fillWidth: true
            // Columns are at least 150 wide and wide enough for the longest item,
            // so names are not cut short while a narrower grid would fit them.
            readonly property real widestItem: {
                let widest = 0
                for (let i = 0; i < map.shown.length; ++i) {
                    const item = map.shown[i]
                    widest = Math.max(widest, 8 + 5 + legendMetrics.advanceWidth(item.name) + 10
                                      + legendMetrics.advanceWidth(item.sizeText))
                }
                return Math.ceil(widest)
            }
            readonly property real columnWidth: Math.max(150, Math.min(widestItem, 300))
            readonly property int columnCount: Math.max(1, Math.floor((width + columnSpacing) / (columnWidth + columnSpacing)))
            readonly property real cellWidth: (width - columnSpacing * (columnCount - 1)) / columnCount
            columns: columnCount
            columnSpacing: 10
            rowSpacing: 6
            FontMetrics { id: legendMetrics; font: Theme.caption }
            Repeater {
                model: map.legend && !map.treemapShown ? map.shown : []
                delegate: AbstractButton {
                    id: legendItem
                    required property var modelData
                    required property int index
                    width: legendGrid.cellWidth
                    hoverEnabled: true
                    focusPolicy: Qt.TabFocus
                    padding: 0
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name + ", " + modelData.sizeText + ", " + map.share(modelData.bytes)
                    Accessible.onPressAction: clicked()
                    onClicked: map.activate(modelData)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: FocusRing { control: legendItem }
                    contentItem: RowLayout {
                        spacing: 5
                        Rectangle {
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.mapColors[index % Theme.mapColors.length]
                        }
                        UiText {
                            text: modelData.name
                            font: Theme.caption
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        UiText {
                            text: modelData.sizeText
                            font: Theme.caption
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }

        UiText {
            visible: map.legend && !map.treemapShown && map.remainder >= 1
            objectName: "storageOther"
            text: "Other · " + AppModel.sizeText(map.remainder)
            font: Theme.caption
            color: Theme.secondaryText
        }
    }
}
