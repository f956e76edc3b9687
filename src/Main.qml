import QtQuick
import QtQuick.Controls
import Velmora

// The window: a white background, the loading indicator over the page stack, and the
// notices over everything. The page stack follows Pages.
ApplicationWindow {
    id: window
    objectName: "window"
    width: 360
    height: 640
    visible: true
    title: "Velmora VPN"
    color: "white"

    LayoutMirroring.enabled: AppLocale.rightToLeft
    LayoutMirroring.childrenInherit: true

    property var pageComponents: ({})

    function componentFor(kind) {
        if (!pageComponents[kind])
            pageComponents[kind] = Qt.createQmlObject("import QtQml\nimport Velmora\nComponent { " + kind + " {} }", window, kind)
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
        function onPushed(kind) { stack.push(window.componentFor(kind)) }
        function onPopped() { stack.pop() }
    }

    Shortcut {
        sequences: [StandardKey.Back, "Esc"]
        onActivated: Pages.back()
    }

    Component.onCompleted: Pages.push("HomePage")
}
