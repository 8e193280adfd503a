import QtQuick
import QtQuick.Controls.Basic
import Volmira

// The context menu of a row or a block of the map: Open, Reveal in Finder,
// Copy Path, Move to Trash…. One instance per view; openFor() aims it.
Menu {
    id: menu
    objectName: "entryContextMenu"
    property var entry
    // Opened from the map: Open also takes a file's folder, and Back returns after a deep jump.
    property bool fromMap: false
    readonly property bool valid: !!menu.entry && menu.entry.valid
    readonly property bool real: menu.valid && !menu.entry.synthetic

    // Shows the menu for `entryValue` at the pointer, or at (x, y) of the menu's parent.
    function openFor(entryValue, map, x, y) {
        menu.entry = entryValue
        menu.fromMap = map === true
        if (x !== undefined && y !== undefined) menu.popup(x, y)
        else menu.popup()
    }

    delegate: MenuCommand {}
    Action {
        objectName: "contextOpenAction"
        text: "Open"
        enabled: menu.valid && (menu.entry.directory || menu.fromMap) && !menu.entry.unreadable
        onTriggered: menu.fromMap ? AppModel.jumpTo(menu.entry) : AppModel.navigateTo(menu.entry)
    }
    Action {
        objectName: "contextRevealAction"
        text: AppModel.onMacOS ? "Reveal in Finder" : "Reveal in File Manager"
        enabled: menu.real
        onTriggered: AppModel.reveal(menu.entry)
    }
    Action {
        objectName: "contextCopyPathAction"
        text: "Copy Path"
        enabled: menu.real
        onTriggered: AppModel.copyPath(menu.entry)
    }
    MenuSeparator {}
    Action {
        objectName: "contextTrashAction"
        text: "Move to Trash…"
        enabled: menu.real && !BrowserModel.busy && !BrowserModel.scanning
        onTriggered: AppModel.reviewTrash(menu.entry)
    }
}
