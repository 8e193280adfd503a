import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Volmira

// The left column: title, pages, growth-alert link, cleanup suggestions and the tick count.
Rectangle {
    id: sidebar
    implicitWidth: 230
    color: Theme.controlBackground
    Accessible.role: Accessible.Pane
    Accessible.name: "Sidebar"

    readonly property var pages: AppModel.sidebarPages

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        UiText {
            text: "Volmira"
            font: Theme.bold(Theme.title2)
            Layout.bottomMargin: 18
            Accessible.role: Accessible.Heading
        }

        Repeater {
            id: pageRows
            model: sidebar.pages
            // Page tabs, so the role survives Qt's own role for buttons.
            delegate: T.TabButton {
                id: pageRow
                // Templates size themselves from nothing: take the button's content, as AbstractButton does.
                implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
                required property var modelData
                required property int index
                // Up and Down walk the page list, as in a source list, and on into the suggestions:
                // the sidebar is one Tab stop, the current page's row.
                Keys.onUpPressed: if (index > 0) pageRows.itemAt(index - 1).forceActiveFocus(Qt.TabFocusReason)
                Keys.onDownPressed: {
                    if (index < pageRows.count - 1) pageRows.itemAt(index + 1).forceActiveFocus(Qt.TabFocusReason)
                    else if (suggestionList.count > 0) suggestionList.enter()
                }
                readonly property bool current: AppModel.page === modelData.page
                objectName: "sidebarPage_" + modelData.page
                Layout.fillWidth: true
                hoverEnabled: true
                focusPolicy: current ? Qt.TabFocus : Qt.NoFocus
                topPadding: 8
                bottomPadding: 8
                leftPadding: 9
                rightPadding: 9
                text: modelData.title
                checked: current
                Accessible.name: modelData.title
                Accessible.selected: current
                Accessible.onPressAction: clicked()
                onClicked: AppModel.openPage(modelData.page)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 7
                    color: pageRow.current ? Theme.tint(Theme.accent, 0.16)
                                           : (pageRow.hovered ? Theme.tint(Theme.text, 0.05) : "transparent")
                    FocusRing { control: pageRow; inset: 0 }
                }
                contentItem: RowLayout {
                    spacing: 8
                    SymbolIcon {
                        name: pageRow.modelData.icon
                        size: 16
                        color: pageRow.current ? Theme.accent : Theme.text
                        Layout.preferredWidth: 18
                    }
                    UiText {
                        Accessible.ignored: true
                        text: pageRow.modelData.title
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                }
            }
        }

        PlainButton {
            objectName: "growthAlertLink"
            visible: AppModel.growthAlertCount > 0
            Layout.topMargin: visible ? 8 : 0
            Layout.preferredHeight: visible ? implicitHeight : 0
            iconName: "exclamationmark.circle"
            text: AppModel.growthAlertCount + " growth alerts"
            font: Theme.caption
            color: Theme.orange
            onClicked: {
                AppModel.advancedSection = "growth"
                AppModel.page = "advanced"
                Navigation.clearSelection()
            }
        }

        Divider { Layout.fillWidth: true; Layout.topMargin: 14; Layout.bottomMargin: 14 }

        UiText { text: "Cleanup Suggestions"; font: Theme.headline }
        UiText {
            text: "Items worth reviewing"
            font: Theme.caption
            color: Theme.secondaryText
            Layout.bottomMargin: 10
        }

        ListView {
            id: suggestionList
            objectName: "suggestionList"
            Accessible.role: Accessible.List
            Accessible.name: "Cleanup Suggestions"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: AppModel.suggestions
            currentIndex: -1
            keyNavigationEnabled: false
            highlightMoveDuration: 0
            // Opens the suggestion's folder with it selected.
            function open(row: int) {
                const entry = AppModel.suggestions.entryAt(row)
                if (!entry.valid) return
                AppModel.navigateTo(entry)
                AppModel.select(entry)
            }
            // Reached with Down from the last page; Up from the first suggestion goes back.
            function enter() {
                if (currentIndex < 0) currentIndex = 0
                forceActiveFocus(Qt.TabFocusReason)
                positionViewAtIndex(currentIndex, ListView.Contain)
            }
            ListTicking {
                id: suggestionTicking
                list: suggestionList
                pageRows: 3
                entryAt: index => AppModel.suggestions.entryAt(index)
            }
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Up && event.modifiers === Qt.NoModifier && currentIndex <= 0) {
                    pageRows.itemAt(pageRows.count - 1).forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                } else if (suggestionTicking.handle(event)) {
                    event.accepted = true
                }
            }
            // Space ticks (above); Return opens the suggestion's folder, as a click does.
            Keys.onReturnPressed: open(currentIndex)
            Keys.onEnterPressed: open(currentIndex)
            Connections {
                target: AppModel.suggestions
                function onModelReset() { suggestionList.currentIndex = -1 }
            }
            // Room for the scroll knob, so that it never runs over the cards.
            readonly property real gutter: contentHeight > height ? 10 : 0
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; contentItem: ScrollKnob {} }
            header: Column {
                width: suggestionList.width
                bottomPadding: suggestionList.count > 0 && (BrowserModel.scanning || suggestionList.count === 0) ? 10 : 0
                UiText {
                    visible: BrowserModel.scanning
                    text: "Scanning…"
                    color: Theme.secondaryText
                }
                // Before any scan has finished there is nothing to report yet.
                UiText {
                    objectName: "suggestionsNotScanned"
                    visible: !BrowserModel.scanning && suggestionList.count === 0 && !AppModel.hasTree
                    width: parent.width
                    text: "Scan System Data to look for older caches and logs."
                    font: Theme.callout
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
                UiText {
                    visible: !BrowserModel.scanning && suggestionList.count === 0 && AppModel.hasTree
                    width: parent.width
                    text: "No known older third-party caches or logs found."
                    font: Theme.callout
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
            delegate: Rectangle {
                id: suggestion
                required property var entry
                required property bool ticked
                required property int index
                readonly property bool current: ListView.isCurrentItem && suggestionList.activeFocus
                width: suggestionList.width - suggestionList.gutter
                border.width: current ? 2 : 0
                border.color: Theme.focusRing
                // What a screen reader follows along the suggestions; after Space its tick box (see SelectableRow).
                Accessible.role: Accessible.ListItem
                Accessible.name: entry.name + ", " + entry.sizeText + ", Older cache or log"
                Accessible.selectable: true
                Accessible.selected: ticked
                Accessible.checkable: true
                Accessible.checked: ticked
                readonly property bool tickFocused: ListView.isCurrentItem && suggestionTicking.tickFocus
                onTickFocusedChanged: if (tickFocused) Accessibility.announceFocus(suggestionBox)
                Accessible.focused: current && !tickFocused
                implicitHeight: suggestionRow.implicitHeight + 18
                radius: 8
                color: ticked ? Theme.tint(Theme.accent, 0.17) : Theme.fill
                RowLayout {
                    id: suggestionRow
                    anchors.fill: parent
                    anchors.margins: 9
                    spacing: 5
                    SelectionCheckbox {
                        id: suggestionBox
                        entry: suggestion.entry
                        ticked: suggestion.ticked
                        Layout.alignment: Qt.AlignTop
                        Accessible.focused: suggestion.current && suggestion.tickFocused
                    }
                    AbstractButton {
                        id: suggestionButton
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        padding: 0
                        hoverEnabled: true
                        // The list holds the keyboard: Space ticks, Return opens.
                        focusPolicy: Qt.NoFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: suggestion.entry.name
                        Accessible.onPressAction: clicked()
                        onClicked: suggestionList.open(suggestion.index)
                        background: Item { FocusRing { control: suggestionButton; inset: -4 } }
                        contentItem: ColumnLayout {
                            spacing: 5
                            UiText {
                                Layout.fillWidth: true
                                text: suggestion.entry.name
                                wrapMode: Text.WrapAnywhere
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            UiText {
                                text: suggestion.entry.sizeText + " · Older cache or log"
                                font: Theme.caption
                                color: Theme.secondaryText
                            }
                            // What it frees where that is less than its size, or why nothing.
                            UiText {
                                objectName: "suggestionFreed"
                                readonly property string freed: AppModel.figuresVersion >= 0
                                                                ? AppModel.suggestionFreedText(suggestion.entry) : ""
                                visible: freed !== ""
                                Layout.fillWidth: true
                                text: freed
                                font: Theme.caption
                                color: Theme.secondaryText
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }

        Divider { Layout.fillWidth: true; Layout.topMargin: 10; Layout.bottomMargin: 10 }

        RowLayout {
            Layout.fillWidth: true
            // Read out whenever the count changes.
            Accessible.role: Accessible.StatusBar
            Accessible.name: AppModel.selectionCount + " selected"
            UiText {
                objectName: "selectedCount"
                text: AppModel.selectionCount + " selected"
                font: Theme.caption
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "sidebarClear"
                visible: AppModel.checkedCount > 0
                text: "Clear"
                font: Theme.caption
                color: Theme.secondaryText
                onClicked: Navigation.clearSelection()
            }
        }
        UiText {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: "Click or tick to select. Double-click a folder to open it."
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
