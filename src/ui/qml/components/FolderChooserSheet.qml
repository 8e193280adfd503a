import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Volmira

// The folder chooser drawn in the window's own style (where the platform has
// no native panel to offer): the folders of one place, a legible selection,
// and the window dimmed behind it. `chosen(url)` or `cancelled()` ends it.
SheetPopup {
    id: chooser
    objectName: "folderChooserSheet"
    property url folder
    property string prompt: "Choose"
    property bool allowFiles: false
    signal chosen(url url)
    signal cancelled()

    function start(startFolder, promptText, files) {
        prompt = promptText
        allowFiles = files
        folder = startFolder
        list.currentIndex = -1
        shown = true
    }
    function finish(url) {
        shown = false
        chosen(url)
    }
    // The enclosing folder's URL, or "" at the top.
    readonly property string parentUrl: {
        const text = folder.toString().replace(/\/+$/, "")
        const cut = text.lastIndexOf("/")
        if (cut < "file://".length) return ""
        return cut === "file://".length ? "file:///" : text.slice(0, cut)
    }
    function goUp() {
        if (parentUrl !== "") {
            folder = parentUrl
            list.currentIndex = -1
        }
    }
    function openCurrent() {
        if (list.currentIndex < 0) return
        if (folders.isFolder(list.currentIndex)) {
            folder = folders.get(list.currentIndex, "fileUrl")
            list.currentIndex = -1
        }
    }
    // The selected row when there is one, else the folder shown.
    readonly property url target: list.currentIndex >= 0 ? folders.get(list.currentIndex, "fileUrl") : folder

    onDismissed: { shown = false; cancelled() }
    focusDefaultOnOpen: false
    onOpened: list.forceActiveFocus()

    contentItem: Item {
        readonly property Item defaultButton: chooseButton
        readonly property string title: chooser.prompt
        implicitWidth: 520
        implicitHeight: 440

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            UiText {
                objectName: "chooserTitle"
                text: chooser.prompt
                font: Theme.bold(Theme.title2)
                Accessible.role: Accessible.Heading
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                StandardButton {
                    objectName: "chooserUpButton"
                    iconName: "chevron.left"
                    text: "Enclosing Folder"
                    enabled: chooser.parentUrl !== ""
                    onClicked: chooser.goUp()
                }
                UiText {
                    objectName: "chooserPath"
                    Layout.fillWidth: true
                    text: decodeURIComponent(chooser.folder.toString().replace(/^file:\/\//, "")) // qmllint disable type
                    font: Theme.callout
                    color: Theme.secondaryText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 8
                color: Theme.controlBackground
                border.width: 1
                border.color: list.activeFocus ? Theme.focusRing : Theme.controlBorder
                clip: true

                ListView {
                    id: list
                    objectName: "chooserList"
                    anchors.fill: parent
                    anchors.margins: 4
                    clip: true
                    currentIndex: -1
                    activeFocusOnTab: true
                    boundsBehavior: Flickable.StopAtBounds
                    highlightMoveDuration: 0
                    Accessible.role: Accessible.List
                    Accessible.name: "Folders"
                    model: FolderListModel {
                        id: folders
                        folder: chooser.folder
                        showFiles: chooser.allowFiles
                        showDirsFirst: true
                        showHidden: false
                        sortCaseSensitive: false
                    }
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; contentItem: ScrollKnob {} }
                    // An item delegate keeps the list-item role that a plain button would replace.
                    delegate: T.ItemDelegate {
                        id: folderRow
                        required property int index
                        required property string fileName
                        required property bool fileIsDir
                        readonly property bool chosenRow: ListView.isCurrentItem
                        width: ListView.view.width
                        height: 28
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        Accessible.name: fileName
                        Accessible.selectable: true
                        Accessible.focusable: true
                        Accessible.selected: chosenRow
                        // Press opens, as a double click does; toggle chooses, as a click does.
                        Accessible.onPressAction: { list.currentIndex = index; chooser.openCurrent() }
                        Accessible.onToggleAction: list.currentIndex = index
                        onClicked: list.currentIndex = index
                        onDoubleClicked: { list.currentIndex = index; chooser.openCurrent() }
                        background: Rectangle {
                            radius: 5
                            // A filled accent row with white text reads in both appearances.
                            color: folderRow.chosenRow ? Theme.accent
                                   : (folderRow.hovered ? Theme.tint(Theme.text, 0.05) : "transparent")
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            SymbolIcon {
                                Layout.leftMargin: 6
                                name: folderRow.fileIsDir ? "folder.fill" : "doc"
                                size: 15
                                color: folderRow.chosenRow ? "white" : (folderRow.fileIsDir ? Theme.accent : Theme.secondaryText)
                            }
                            UiText {
                                Layout.fillWidth: true
                                text: folderRow.fileName
                                color: folderRow.chosenRow ? "white" : Theme.text
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                            }
                            SymbolIcon {
                                visible: folderRow.fileIsDir
                                Layout.rightMargin: 6
                                name: "chevron.right"
                                size: 11
                                color: folderRow.chosenRow ? "white" : Theme.secondaryText
                            }
                        }
                    }
                    Keys.onUpPressed: currentIndex = Math.max(0, currentIndex - 1)
                    Keys.onDownPressed: currentIndex = Math.min(count - 1, currentIndex + 1)
                    Keys.onRightPressed: chooser.openCurrent()
                    Keys.onLeftPressed: chooser.goUp()
                    Keys.onBackPressed: chooser.goUp()
                }

                UiText {
                    visible: list.count === 0
                    anchors.centerIn: parent
                    text: "No folders here"
                    color: Theme.secondaryText
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                UiText {
                    Layout.fillWidth: true
                    text: "Double-click a folder to open it; → opens, ← goes up."
                    font: Theme.caption
                    color: Theme.secondaryText
                    elide: Text.ElideRight
                }
                StandardButton {
                    objectName: "chooserCancelButton"
                    text: "Cancel"
                    onClicked: chooser.close()
                }
                StandardButton {
                    id: chooseButton
                    objectName: "chooserConfirmButton"
                    text: chooser.prompt
                    prominent: true
                    onClicked: chooser.finish(chooser.target)
                }
            }
        }
    }
}
