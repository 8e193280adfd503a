import QtQuick
import QtQuick.Controls.Basic
import Volmira

// The main window and its menus.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Volmira"
    width: 1120
    height: 760 + (menuBar ? menuBar.implicitHeight : 0)
    minimumWidth: 940
    minimumHeight: 600 + (menuBar ? menuBar.implicitHeight : 0)
    visible: true
    color: Theme.windowBackground
    font: Theme.body
    palette.window: Theme.windowBackground
    palette.windowText: Theme.text
    palette.base: Theme.controlBackground
    palette.text: Theme.text
    palette.button: Theme.controlFill
    palette.buttonText: Theme.text
    palette.highlight: Theme.accent
    palette.highlightedText: "white"
    palette.toolTipBase: Theme.tooltipBackground
    palette.toolTipText: Theme.text
    palette.mid: Theme.separator
    palette.light: Theme.controlBackground
    palette.dark: Theme.controlBorder
    palette.placeholderText: Theme.secondaryText

    readonly property bool canActOnSelection: AppModel.selectionCount > 0 && !BrowserModel.busy && !BrowserModel.scanning && !BrowserModel.readOnly
    readonly property bool idle: !BrowserModel.busy && !BrowserModel.scanning
    readonly property bool canUndo: window.idle && AppModel.operations.count > 0 && !BrowserModel.readOnly
    readonly property bool canBrowse: window.idle && AppModel.hasTree
    // macOS shows the commands in its own menu bar (NativeMenuBar.qml), other systems in the window.
    readonly property bool nativeMenuBar: Qt.platform.os === "osx"

    Loader {
        active: window.nativeMenuBar
        source: "NativeMenuBar.qml"
        onLoaded: {
            item.aboutRequested.connect(aboutVolmira.open) // qmllint disable type
            item.findRequested.connect(contentView.focusSearch)
            item.openRequested.connect(contentView.openCurrentRow)
            item.parentRequested.connect(contentView.openParent)
            item.openScanRequested.connect(contentView.openScanFile)
            item.exportScanRequested.connect(contentView.exportScan)
        }
    }

    menuBar: window.nativeMenuBar ? null : inWindowMenuBar.createObject(window) // qmllint disable type
    property Component inWindowMenuBar: MenuBar {
        objectName: "menuBar"
        font: Theme.body
        background: Rectangle {
            implicitHeight: 26
            color: Theme.dark ? "#2A2A2A" : "#F6F6F6"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.separator }
        }
        delegate: MenuBarItem {
            id: menuItem
            font: Theme.body
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            Accessible.name: menuItem.text
            // A click opens the item's menu; Qt 6.4 does nothing with the accessibility press.
            Accessible.onPressAction: clicked()
            contentItem: UiText { text: menuItem.text; font: menuItem.font; Accessible.ignored: true }
            background: Rectangle {
                radius: 4
                color: menuItem.highlighted ? Theme.tint(Theme.accent, 0.9) : "transparent"
            }
        }
        Menu {
            title: "Volmira"
            delegate: MenuCommand {}
            Action { text: "About Volmira"; onTriggered: aboutVolmira.open() }
            MenuSeparator {}
            Action { objectName: "openScanAction"; text: "Open Scan…"; shortcut: StandardKey.Open; onTriggered: contentView.openScanFile() }
            Action {
                objectName: "exportScanAction"
                text: "Export Scan…"
                enabled: window.canBrowse
                onTriggered: contentView.exportScan()
            }
            Action {
                objectName: "backToThisMacAction"
                text: "Back to This Mac"
                enabled: BrowserModel.readOnly
                onTriggered: ScanFiles.backToThisMac()
            }
            Action { objectName: "checkForUpdatesAction"; text: "Check for Updates…"; onTriggered: UsageReporting.checkForUpdates() }
            MenuSeparator {}
            Action { text: "Quit Volmira"; shortcut: StandardKey.Quit; onTriggered: Qt.quit() }
        }
        Menu {
            title: "Edit"
            delegate: MenuCommand {}
            Action {
                objectName: "undoAction"
                text: "Undo"
                shortcut: StandardKey.Undo
                enabled: window.canUndo
                onTriggered: AppModel.requestNewestUndo()
            }
            MenuSeparator {}
            Action { objectName: "cutAction"; text: "Cut"; shortcut: StandardKey.Cut; onTriggered: AppModel.editCommand("cut") }
            Action { objectName: "copyAction"; text: "Copy"; shortcut: StandardKey.Copy; onTriggered: AppModel.editCommand("copy") }
            Action { objectName: "pasteAction"; text: "Paste"; shortcut: StandardKey.Paste; onTriggered: AppModel.editCommand("paste") }
            Action {
                objectName: "selectAllAction"
                text: "Select All"
                shortcut: StandardKey.SelectAll
                enabled: window.canBrowse && AppModel.page === "browse" && !BrowserModel.searching
                onTriggered: AppModel.checkAllChangeable()
            }
            MenuSeparator {}
            Action { text: "Find"; shortcut: StandardKey.Find; onTriggered: contentView.focusSearch() }
        }
        Menu {
            title: "Storage"
            delegate: MenuCommand {}
            Action {
                objectName: "moveToAction"
                text: "Move to…"
                enabled: window.canActOnSelection
                onTriggered: AppModel.moveSelection()
            }
            Action {
                objectName: "deleteAction"
                text: "Delete…"
                shortcut: "Ctrl+Backspace"
                enabled: window.canActOnSelection
                onTriggered: TrashOperations.reviewSelection()
            }
            MenuSeparator {}
            Action {
                objectName: "refreshAction"
                text: "Refresh"
                shortcut: "Ctrl+R"
                enabled: window.idle
                onTriggered: ScanSession.scan(false)
            }
            Action {
                objectName: "openAction"
                text: "Open"
                shortcut: "Ctrl+Down"
                enabled: window.canBrowse
                onTriggered: contentView.openCurrentRow()
            }
            Action {
                objectName: "enclosingFolderAction"
                text: "Enclosing Folder"
                shortcut: "Ctrl+Up"
                enabled: window.canBrowse && !BrowserModel.atRoot
                onTriggered: contentView.openParent()
            }
            Action {
                objectName: "backAction"
                text: "Back"
                shortcut: "Ctrl+["
                onTriggered: Navigation.back()
            }
        }
    }

    // The in-window menus from the keyboard: F10, or Alt pressed and released alone.
    function openMenuBar() {
        if (!window.menuBar || window.menuBar.count === 0) return // qmllint disable type
        const first = window.menuBar.itemAt(0)
        if (!first) return
        first.triggered()
        // The keyboard (and a screen reader's focus) goes into the menu, on its first command.
        const menu = first.menu // qmllint disable type
        if (menu && menu.count > 0) {
            menu.currentIndex = 0
            const item = menu.itemAt(0)
            if (item) item.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    Shortcut {
        sequence: "F10"
        enabled: !window.nativeMenuBar
        onActivated: window.openMenuBar()
    }
    property bool altAlone: false

    ContentView {
        id: contentView
        anchors.fill: parent
        Keys.onPressed: event => { window.altAlone = event.key === Qt.Key_Alt }
        Keys.onReleased: event => {
            if (event.key === Qt.Key_Alt && window.altAlone && !window.nativeMenuBar) window.openMenuBar()
            window.altAlone = false
        }
    }

    AlertPopup {
        id: aboutVolmira
        onFinished: contentView.restoreFocus()
        title: "Volmira"
        message: "Version " + AppModel.version
    }
}
