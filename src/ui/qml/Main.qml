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

    readonly property bool canActOnSelection: AppModel.selectionCount > 0 && !BrowserModel.busy && !BrowserModel.scanning
    // macOS shows the commands in its own menu bar (NativeMenuBar.qml), other systems in the window.
    readonly property bool nativeMenuBar: Qt.platform.os === "osx"

    Loader {
        active: window.nativeMenuBar
        source: "NativeMenuBar.qml"
        onLoaded: {
            item.aboutRequested.connect(aboutVolmira.open) // qmllint disable type
            item.findRequested.connect(contentView.focusSearch)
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
            contentItem: UiText { text: menuItem.text; font: menuItem.font }
            background: Rectangle {
                radius: 4
                color: menuItem.highlighted ? Theme.tint(Theme.accent, 0.9) : "transparent"
            }
        }
        Menu {
            title: "Volmira"
            delegate: MenuCommand {}
            Action { text: "About Volmira"; onTriggered: aboutVolmira.open() }
            Action { objectName: "checkForUpdatesAction"; text: "Check for Updates…"; onTriggered: BrowserModel.checkForUpdates() }
            MenuSeparator {}
            Action { text: "Quit Volmira"; shortcut: StandardKey.Quit; onTriggered: Qt.quit() }
        }
        Menu {
            title: "Edit"
            delegate: MenuCommand {}
            Action { objectName: "cutAction"; text: "Cut"; shortcut: StandardKey.Cut; onTriggered: AppModel.editCommand("cut") }
            Action { objectName: "copyAction"; text: "Copy"; shortcut: StandardKey.Copy; onTriggered: AppModel.editCommand("copy") }
            Action { objectName: "pasteAction"; text: "Paste"; shortcut: StandardKey.Paste; onTriggered: AppModel.editCommand("paste") }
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
                enabled: window.canActOnSelection
                onTriggered: BrowserModel.reviewSelection()
            }
            Action {
                objectName: "backAction"
                text: "Back"
                shortcut: "Ctrl+["
                onTriggered: BrowserModel.back()
            }
        }
    }

    ContentView {
        id: contentView
        anchors.fill: parent
    }

    AlertPopup {
        id: aboutVolmira
        title: "Volmira"
        message: "Version " + AppModel.version
    }
}
