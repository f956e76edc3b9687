import QtQuick
import QtQuick.Controls
import Velmora

// The window: the page background, the loading indicator over the page stack, and the
// notices over everything. The page stack follows Pages.
ApplicationWindow {
    id: window
    objectName: "window"
    width: 360
    height: 640
    visible: true
    title: "Velmora VPN"
    color: Theme.background

    LayoutMirroring.enabled: AppLocale.rightToLeft
    LayoutMirroring.childrenInherit: true

    property var pageComponents: ({})

    // The page component of a kind, or null when this build has no such page.
    function componentFor(kind) {
        if (!pageComponents[kind]) {
            try {
                pageComponents[kind] = Qt.createQmlObject("import QtQml\nimport Velmora\nComponent { " + kind + " {} }", window, kind)
            } catch (error) {
                console.warn("no page " + kind + " in this build")
                return null
            }
        }
        return pageComponents[kind]
    }

    Item {
        id: content
        anchors.fill: parent

        StackView {
            id: stack
            objectName: "pageStack"
            anchors.fill: parent
            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
        }
        LoadingHost {
            anchors.fill: parent
        }
        // A WireGuard configuration file dropped anywhere on the window becomes an own server.
        DropArea {
            objectName: "configurationDrop"
            anchors.fill: parent
            keys: ["text/uri-list"]
            onDropped: (drop) => {
                const home = Registry.find("HomeLogic")
                if (!home || !drop.hasUrls)
                    return
                for (const url of drop.urls)
                    home.importOwnServer(url)
                drop.accept(Qt.CopyAction)
            }
        }
    }

    // Made with the first notice: its blur effects are not needed for the first frame.
    Loader {
        id: noticeHost
        anchors.fill: parent
        active: false
        source: "qrc:/Velmora/widget/NoticeHost.qml"
        onLoaded: item.blurSource = content
    }
    Connections {
        target: Notices
        function onTextChanged() { noticeHost.active = true }
    }

    Connections {
        target: Pages
        function onPushed(kind) {
            const component = window.componentFor(kind)
            if (component)
                stack.push(component)
            else
                Pages.discardTop(kind)  // the stack must not keep a page that is not shown
        }
        function onPopped() { stack.pop() }
    }

    Shortcut {
        // Qt 6.4's qmllint finds no StandardKey: QtQuick exports it as a value type's enum.
        sequences: [StandardKey.Back, "Esc"]  // qmllint disable unqualified
        onActivated: Pages.back()
    }

    Component.onCompleted: Pages.push("HomePage")
}
