import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Volmira

// The window's root view: sidebar, page area, selection bar and status line,
// and every sheet and alert, each bound to its model property.
Item {
    id: content
    objectName: "contentView"

    readonly property bool working: BrowserModel.scanning || BrowserModel.busy
    readonly property bool needsTree: AppModel.pageNeedsTree
    readonly property string pageFile: AppModel.pageFile

    // The window's own folder chooser, made on first use.
    function folderChooserSheet() {
        folderSheetLoader.active = true
        return folderSheetLoader.item
    }
    readonly property Item browsePageItem: pageLoader.item && pageLoader.item.objectName === "browsePage" ? pageLoader.item : null // qmllint disable type

    function focusSearch() {
        if (pageLoader.item && pageLoader.item.focusSearch) pageLoader.item.focusSearch() // qmllint disable type
    }
    // Opens the Browse page's current row (a folder), or failing that the one ticked folder.
    function openCurrentRow() {
        if (AppModel.page !== "browse") return
        if (browsePageItem && browsePageItem.openCurrent()) return // qmllint disable type
        const items = AppModel.selection
        if (items.length === 1 && items[0].directory) AppModel.navigateTo(items[0])
    }
    // The folder that holds the current one, with the folder left as the current row.
    function openParent() {
        const trail = AppModel.trail
        if (trail.length < 2) return
        AppModel.navigateTo(trail[trail.length - 2])
    }

    // "Export Scan…" and "Open Scan…": the standard save and open choosers.
    function exportScan() { if (AppModel.hasTree) exportDialog.open() }
    function openScanFile() { openDialog.open() }

    // Keyboard focus goes back to the page's list (its current row) after a sheet
    // or notice closes and when the page comes back after a scan or file operation,
    // unless a sheet holds it.
    property bool focusListOnLoad: true
    onWorkingChanged: if (working) focusListOnLoad = true
    function popupHasFocus() {
        const overlay = T.Overlay.overlay
        for (let item = Window.activeFocusItem; item; item = item.parent)
            if (item === overlay) return true
        return false
    }
    function restoreFocus() {
        if (popupHasFocus()) return
        const page = pageLoader.item
        if (!page) {
            focusListOnLoad = true
            return
        }
        if (page.focusList) page.focusList() // qmllint disable type
        else pageLoader.forceActiveFocus()
    }

    // The first window starts usage reporting and, with no tree yet, the first scan.
    Component.onCompleted: {
        UsageReporting.start()
        if (!AppModel.hasTree && !BrowserModel.scanning) AccessCheck.firstScan()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            objectName: "sidebar"
            Layout.preferredWidth: 230
            Layout.fillHeight: true
        }
        Divider { vertical: true; Layout.fillHeight: true }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 20
            spacing: 0

            // An opened scan file: what it is, that it is read only, and the way back.
            Rectangle {
                objectName: "openedScanBanner"
                visible: BrowserModel.readOnly
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                implicitHeight: bannerRow.implicitHeight + 16
                radius: 6
                color: Theme.tint(Theme.accent, 0.14)
                border.color: Theme.tint(Theme.accent, 0.5)
                Accessible.role: Accessible.StaticText
                Accessible.name: BrowserModel.openedScan

                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.margins: 8
                    anchors.leftMargin: 12
                    spacing: 10

                    SymbolIcon {
                        Layout.alignment: Qt.AlignVCenter
                        name: "lock"
                        size: 16
                        color: Theme.accent
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        UiText {
                            objectName: "openedScanTitle"
                            Layout.fillWidth: true
                            text: BrowserModel.openedScan
                            font: Theme.headline
                            color: Theme.text
                            wrapMode: Text.Wrap
                        }
                        UiText {
                            objectName: "openedScanReason"
                            Layout.fillWidth: true
                            text: "Trash, Cut and Paste, Undo, duplicates, snapshots and suggestions are off: the files of this scan are not on this Mac."
                            font: Theme.caption
                            color: Theme.secondaryText
                            wrapMode: Text.Wrap
                        }
                    }
                    StandardButton {
                        objectName: "backToThisMacButton"
                        Layout.alignment: Qt.AlignVCenter
                        text: "Back to This Mac"
                        onClicked: ScanFiles.backToThisMac()
                    }
                }
            }

            // The page, and beside it the Details panel that the page makes room for.
            RowLayout {
                objectName: "contentRow"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 16

                Item {
                    id: pageArea
                    objectName: "pageArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ColumnLayout {
                        id: progressBlock
                        objectName: "progressBlock"
                        visible: content.working
                        anchors.centerIn: parent
                        spacing: 12
                        Spinner { Layout.alignment: Qt.AlignHCenter; running: progressBlock.visible }
                        UiText {
                            objectName: "progressTitle"
                            Layout.alignment: Qt.AlignHCenter
                            text: BrowserModel.busy ? "Updating files…" : "Scanning System Data"
                            font: Theme.bold(Theme.title3)
                        }
                        UiText {
                            objectName: "progressCount"
                            visible: BrowserModel.scanning
                            Layout.alignment: Qt.AlignHCenter
                            text: AppModel.scannedText + " items checked"
                            color: Theme.secondaryText
                        }
                        StandardButton {
                            objectName: "cancelScanButton"
                            visible: BrowserModel.scanning
                            Layout.alignment: Qt.AlignHCenter
                            text: "Cancel"
                            onClicked: ScanSession.cancel()
                        }
                    }

                    ProminentButton {
                        objectName: "startScanButton"
                        visible: !content.working && content.needsTree && !AppModel.hasTree
                        anchors.centerIn: parent
                        text: "Scan System Data"
                        onClicked: ScanSession.scan(false)
                    }

                    Loader {
                        id: pageLoader
                        objectName: "pageLoader"
                        anchors.fill: parent
                        active: !content.working && (!content.needsTree || AppModel.hasTree)
                        source: active ? "qrc:/Volmira/qml/pages/" + content.pageFile : ""
                        focus: true
                        onLoaded: if (content.focusListOnLoad) {
                            content.focusListOnLoad = false
                            Qt.callLater(content.restoreFocus) // qmllint disable type
                        }
                    }
                }

                FileInspector {
                    id: inspectorPanel
                    objectName: "fileInspector"
                    visible: BrowserModel.showInspector && AppModel.selectionCount === 1 && !content.working
                    entry: visible ? AppModel.selection[0] : undefined
                    Layout.preferredWidth: 270
                    Layout.alignment: Qt.AlignTop
                }
            }

            SelectionBar {
                id: selectionBar
                objectName: "selectionBar"
                visible: AppModel.selectionCount > 0 && !BrowserModel.scanning && !BrowserModel.busy
                Layout.fillWidth: true
            }
            // The Browse page keeps its map's height while the bar comes and goes.
            Binding {
                target: content.browsePageItem
                property: "selectionBarHeight"
                value: selectionBar.visible ? selectionBar.height : 0
                when: !!content.browsePageItem
            }

            Divider { Layout.fillWidth: true; Layout.topMargin: 8 }

            RowLayout {
                objectName: "statusLine"
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 10
                Accessible.role: Accessible.StatusBar
                Accessible.name: liveStatus.text
                LiveStatus { id: liveStatus; shownStatus: statusText.text }
                UiText {
                    id: statusText
                    objectName: "statusText"
                    // The report of a finished small action (a passing status) goes after a
                    // while, so it does not seem to describe what the user looks at later.
                    property bool expired: false
                    Connections {
                        target: BrowserModel
                        function onStatusChanged() {
                            statusText.expired = false
                            if (BrowserModel.statusKind === BrowserModel.Passing) statusTimer.restart()
                            else statusTimer.stop()
                        }
                    }
                    Timer {
                        id: statusTimer
                        objectName: "statusTimer"
                        interval: 6000
                        onTriggered: statusText.expired = true
                    }
                    Layout.fillWidth: true
                    text: expired ? "" : BrowserModel.status
                    font: Theme.caption
                    color: Theme.secondaryText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                UiText {
                    objectName: "versionText"
                    text: "v" + AppModel.version
                    font: Theme.caption
                    color: Theme.secondaryText
                }
                PlainButton {
                    objectName: "unreadableButton"
                    text: BrowserModel.denied + " unreadable locations"
                    font: Theme.caption
                    color: Theme.secondaryText
                    onClicked: AppModel.page = "coverage"
                }
                PlainButton {
                    objectName: "privacyButton"
                    iconName: "hand.raised"
                    iconSize: 13
                    color: Theme.secondaryText
                    tooltip: "Privacy and usage reporting"
                    onClicked: BrowserModel.showPrivacy = true
                }
                PlainButton {
                    objectName: "aboutButton"
                    iconName: "info.circle"
                    iconSize: 13
                    color: Theme.secondaryText
                    Accessible.name: "About System Data"
                    onClicked: BrowserModel.showAbout = true
                }
            }
        }
    }

    // Sheets.
    SheetPopup {
        objectName: "reviewSheet"
        onFinished: content.restoreFocus()
        shown: AppModel.pending.valid
        onDismissed: AppModel.clearPending()
        contentItem: ReviewView {
            entry: AppModel.pending
            onCancelled: AppModel.clearPending()
        }
    }
    SheetPopup {
        objectName: "transferSheet"
        onFinished: content.restoreFocus()
        shown: AppModel.hasTransfer
        onDismissed: AppModel.cancelTransfer()
        contentItem: TransferView { onCancelled: AppModel.cancelTransfer() }
    }
    SheetPopup {
        objectName: "cleanupPreviewSheet"
        onFinished: content.restoreFocus()
        shown: BrowserModel.showCleanupPreview
        onDismissed: BrowserModel.showCleanupPreview = false
        contentItem: CleanupPreview { onCancelled: BrowserModel.showCleanupPreview = false }
    }
    SheetPopup {
        objectName: "undoSheet"
        onFinished: content.restoreFocus()
        shown: AppModel.undoPending !== undefined && AppModel.undoPending !== null
        onDismissed: AppModel.cancelUndo()
        contentItem: UndoReview { onCancelled: AppModel.cancelUndo() }
    }
    SheetPopup {
        objectName: "fullDiskAccessPopup"
        onFinished: content.restoreFocus()
        shown: BrowserModel.showFullDiskAccess
        // Escape leaves the access as it is and scans.
        onDismissed: AccessCheck.scanAnyway()
        contentItem: FullDiskAccessSheet {}
    }
    SheetPopup {
        id: privacySheet
        objectName: "privacySheet"
        onFinished: content.restoreFocus()
        readonly property bool available: AppModel.hasResource("qml/sheets/PrivacySheet.qml")
        shown: BrowserModel.showPrivacy
        onDismissed: BrowserModel.showPrivacy = false
        contentItem: Item {
            readonly property Item defaultButton: privacyLoader.item ? privacyLoader.item.defaultButton : null // qmllint disable type
            readonly property string title: "Privacy"
            implicitWidth: privacyLoader.item ? privacyLoader.item.implicitWidth : 420 // qmllint disable type
            implicitHeight: privacyLoader.item ? privacyLoader.item.implicitHeight : 160 // qmllint disable type
            Loader {
                id: privacyLoader
                anchors.fill: parent
                active: privacySheet.available && privacySheet.opened
                source: active ? "qrc:/Volmira/qml/sheets/PrivacySheet.qml" : ""
            }
            ColumnLayout {
                visible: !privacySheet.available
                anchors.centerIn: parent
                spacing: 12
                UiText { text: "Privacy"; font: Theme.bold(Theme.title2); Layout.alignment: Qt.AlignHCenter }
                StandardButton { text: "Done"; Layout.alignment: Qt.AlignHCenter; onClicked: BrowserModel.showPrivacy = false }
            }
        }
    }

    // Alerts.
    AlertPopup {
        objectName: "aboutAlert"
        onFinished: content.restoreFocus()
        shown: BrowserModel.showAbout
        onDismissed: BrowserModel.showAbout = false
        title: "About System Data"
        message: "This scan covers user and shared Libraries, temporary files, virtual memory and macOS data assets. Apple does not publish its exact System Data classification. Some scanned assets may belong to other macOS categories. Protected files may be unreadable. Sizes count clones in full and leave snapshots out; “Frees at least” is what removing an item surely gives back, “likely” adds blocks shared only inside it, and Scan Coverage lists the local snapshots."
    }
    AlertPopup {
        objectName: "noticeAlert"
        onFinished: content.restoreFocus()
        shown: BrowserModel.showNotice
        onDismissed: BrowserModel.dismissNotice()
        title: "Volmira"
        message: BrowserModel.notice
    }

    FileDialog {
        id: exportDialog
        objectName: "exportScanDialog"
        title: "Export Scan"
        fileMode: FileDialog.SaveFile
        defaultSuffix: "json"
        nameFilters: ["Scan files (*.json)", "All files (*)"]
        onAccepted: AppModel.exportScan(selectedFile)
    }
    FileDialog {
        id: openDialog
        objectName: "openScanDialog"
        title: "Open Scan"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Scan files (*.json)", "All files (*)"]
        onAccepted: AppModel.openScanFile(selectedFile)
    }

    // The folder chooser behind "Move…" and inspection: the native panel where
    // the platform has one (macOS), else one drawn in the window's own style.
    readonly property bool nativeChooser: Qt.platform.os === "osx" || Qt.platform.os === "macos"
    FolderDialog {
        id: folderDialog
        onAccepted: if (AppModel.folderChooser) AppModel.folderChooser.accept(selectedFolder)
        onRejected: if (AppModel.folderChooser) AppModel.folderChooser.reject()
    }
    // Made on first use: most sessions never choose a folder.
    Loader {
        id: folderSheetLoader
        active: false
        sourceComponent: FolderChooserSheet {
            onFinished: content.restoreFocus()
            onChosen: url => { if (AppModel.folderChooser) AppModel.folderChooser.accept(url) }
            onCancelled: if (AppModel.folderChooser) AppModel.folderChooser.reject()
        }
    }
    Connections {
        target: AppModel.folderChooser
        function onRequested(startFolder, prompt, allowFiles) {
            if (content.nativeChooser) {
                folderDialog.title = prompt
                folderDialog.acceptLabel = prompt
                folderDialog.currentFolder = startFolder
                folderDialog.open()
            } else {
                folderSheetLoader.active = true
                folderSheetLoader.item.start(startFolder, prompt, allowFiles) // qmllint disable type
            }
        }
    }
}
