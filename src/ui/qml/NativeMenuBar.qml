import QtQuick
import Qt.labs.platform as Platform
import Volmira

// The commands in the macOS menu bar. macOS moves the About and Quit items into
// the application menu by their roles; "Check for Updates…" follows About there.
Item {
    id: menus

    signal aboutRequested()
    signal findRequested()
    signal openRequested()
    signal parentRequested()
    signal openScanRequested()
    signal exportScanRequested()

    readonly property bool canActOnSelection: AppModel.selectionCount > 0 && !BrowserModel.busy && !BrowserModel.scanning && !BrowserModel.readOnly
    readonly property bool idle: !BrowserModel.busy && !BrowserModel.scanning

    Platform.MenuBar {
        Platform.Menu {
            title: "Volmira"
            Platform.MenuItem {
                objectName: "nativeAboutItem"
                text: "About Volmira"
                role: Platform.MenuItem.AboutRole
                onTriggered: menus.aboutRequested()
            }
            Platform.MenuItem {
                objectName: "nativeCheckForUpdatesItem"
                text: "Check for Updates…"
                role: Platform.MenuItem.ApplicationSpecificRole
                onTriggered: UsageReporting.checkForUpdates()
            }
            Platform.MenuItem {
                objectName: "nativeQuitItem"
                text: "Quit Volmira"
                role: Platform.MenuItem.QuitRole
                shortcut: StandardKey.Quit
                onTriggered: Qt.quit()
            }
        }
        Platform.Menu {
            title: "File"
            Platform.MenuItem {
                objectName: "nativeOpenScanItem"
                text: "Open Scan…"
                shortcut: StandardKey.Open
                onTriggered: menus.openScanRequested()
            }
            Platform.MenuItem {
                objectName: "nativeExportScanItem"
                text: "Export Scan…"
                enabled: menus.idle && AppModel.hasTree
                onTriggered: menus.exportScanRequested()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                objectName: "nativeBackToThisMacItem"
                text: "Back to This Mac"
                enabled: BrowserModel.readOnly
                onTriggered: ScanFiles.backToThisMac()
            }
        }
        Platform.Menu {
            title: "Edit"
            Platform.MenuItem {
                objectName: "nativeUndoItem"
                text: "Undo"
                shortcut: StandardKey.Undo
                enabled: menus.idle && AppModel.operations.count > 0 && !BrowserModel.readOnly
                onTriggered: AppModel.requestNewestUndo()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                objectName: "nativeCutItem"
                text: "Cut"
                shortcut: StandardKey.Cut
                onTriggered: AppModel.editCommand("cut")
            }
            Platform.MenuItem {
                objectName: "nativeCopyItem"
                text: "Copy"
                shortcut: StandardKey.Copy
                onTriggered: AppModel.editCommand("copy")
            }
            Platform.MenuItem {
                objectName: "nativePasteItem"
                text: "Paste"
                shortcut: StandardKey.Paste
                onTriggered: AppModel.editCommand("paste")
            }
            Platform.MenuItem {
                objectName: "nativeSelectAllItem"
                text: "Select All"
                shortcut: StandardKey.SelectAll
                enabled: menus.idle && AppModel.hasTree && AppModel.page === "browse" && !BrowserModel.searching
                onTriggered: AppModel.checkAllChangeable()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                objectName: "nativeFindItem"
                text: "Find"
                shortcut: StandardKey.Find
                onTriggered: menus.findRequested()
            }
        }
        Platform.Menu {
            title: "Storage"
            Platform.MenuItem {
                objectName: "nativeMoveToItem"
                text: "Move to…"
                enabled: menus.canActOnSelection
                onTriggered: AppModel.moveSelection()
            }
            Platform.MenuItem {
                objectName: "nativeDeleteItem"
                text: "Delete…"
                // Command-Backspace: Ctrl names the Command key on macOS.
                shortcut: "Ctrl+Backspace"
                enabled: menus.canActOnSelection
                onTriggered: TrashOperations.reviewSelection()
            }
            Platform.MenuSeparator {}
            Platform.MenuItem {
                objectName: "nativeRefreshItem"
                text: "Refresh"
                shortcut: "Ctrl+R"
                enabled: menus.idle
                onTriggered: ScanSession.scan(false)
            }
            Platform.MenuItem {
                objectName: "nativeOpenItem"
                text: "Open"
                shortcut: "Ctrl+Down"
                enabled: menus.idle && AppModel.hasTree
                onTriggered: menus.openRequested()
            }
            Platform.MenuItem {
                objectName: "nativeEnclosingFolderItem"
                text: "Enclosing Folder"
                shortcut: "Ctrl+Up"
                enabled: menus.idle && AppModel.hasTree && !BrowserModel.atRoot
                onTriggered: menus.parentRequested()
            }
            Platform.MenuItem {
                objectName: "nativeBackItem"
                text: "Back"
                // Command-[ on macOS, where Ctrl names the Command key.
                shortcut: "Ctrl+["
                onTriggered: Navigation.back()
            }
        }
    }
}
