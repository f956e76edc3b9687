import QtQuick
import Velmora

// The VPN tab: the tunnel's status, the connect button and the current server entry.
// It reads the central controller directly and has no controller of its own.
PageScaffold {
    id: page
    required property HomeLogic logic

    readonly property int stage: logic.stage

    function connectionState(stage) {
        return stage === TunnelStages.TunnelStage.connected ? qsTr("connected") : qsTr("disconnected")
    }
    // Only some reasons have a place for the service's words.
    function failureText(reason, detail) {
        return reason.indexOf("%1") >= 0 ? reason.arg(detail) : reason
    }
    function connectionColorState(stage) {
        if (stage === TunnelStages.TunnelStage.disconnected || stage === TunnelStages.TunnelStage.disconnecting)
            return Theme.card
        return Theme.primary
    }

    appBar: AppBar {
        title: qsTr("appName")
        titleCentered: true
        showBack: false

        AppBarIconButton {
            objectName: "notificationButton"
            description: qsTr("a11y_notifications")
            icon: "ic_notification.svg"
            colour: Qt.rgba(Theme.icon.r, Theme.icon.g, Theme.icon.b, 0.6)
            onClicked: Pages.push("NotifyPage")
        }
    }

    Item {
        id: body
        anchors.fill: parent
        clip: true

        Image {
            objectName: "background"
            // On a whole pixel: a picture at a fractional position is filtered again each
            // time it is drawn, and the ring redraws the area beneath it every frame.
            y: Math.round(Sizes.vpnBackgroundTop)
            width: body.width
            height: page.Window.height > 0 ? page.Window.height : page.height
            fillMode: Image.PreserveAspectFit
            // Faded to a tenth over the page's colour once, when decoded: the glow ring
            // redraws the area beneath it every frame, and an opaque picture is copied
            // there where a translucent one would be blended again.
            source: "image://asset/background.png?opacity=0.1&over=" + encodeURIComponent(Theme.background)
            // Decoded at the size it is shown: scaling the large picture each frame would
            // cost more than the ring.
            sourceSize.width: width
            // Decoding the picture is a good part of start-up; the first frame need not wait.
            asynchronous: true
        }

        Flickable {
            anchors.fill: parent
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                x: Sizes.vpnMargin
                width: body.width - 2 * Sizes.vpnMargin

                Item { width: 1; height: Sizes.vpnStatusTop }
                Text {
                    id: statusText
                    objectName: "statusText"
                    // Heard when it changes, wherever the focus is: a notification to a screen reader.
                    Accessible.role: Accessible.Notification
                    Accessible.name: text
                    onTextChanged: ScreenReader.announce(statusText)
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.connectionState(page.stage)
                    font.pixelSize: Theme.bodyLarge.pixelSize
                    color: Theme.text
                }
                Text {
                    // Why the tunnel is not up, in the user's language; "%1" takes the service's reason.
                    objectName: "failureText"
                    width: parent.width
                    visible: page.logic.failureKey !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: visible ? page.failureText(qsTr(page.logic.failureKey), page.logic.failureDetail) : ""
                    font.pixelSize: Sizes.noteTextSize
                    color: Theme.text
                }
                Text {
                    // A build made without a provider's profile: said, not left to fail silently.
                    objectName: "noProviderText"
                    width: parent.width
                    visible: !page.logic.providerConfigured
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: visible ? qsTr("no_provider_configured") : ""
                    font.pixelSize: Sizes.noteTextSize
                    color: Theme.text
                }
                Text {
                    // A lost connection being brought back: reconnecting, trying or switched to a server.
                    objectName: "noteText"
                    width: parent.width
                    visible: page.logic.noteKey !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: visible ? page.failureText(qsTr(page.logic.noteKey), page.logic.noteServer) : ""
                    font.pixelSize: Sizes.noteTextSize
                    color: Theme.text
                }
                Text {
                    // Data goes out and nothing comes back, or the keys are no longer renewed.
                    objectName: "unstableText"
                    width: parent.width
                    visible: page.stage === TunnelStages.TunnelStage.connected && page.logic.figures.unstable
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: visible ? qsTr("connection_unstable") : ""
                    font.pixelSize: Sizes.noteTextSize
                    color: Theme.text
                }
                Item { width: 1; height: Sizes.vpnButtonTop }
                Item {
                    // Room for the ring to grow past the button without being clipped.
                    width: parent.width
                    height: connectButton.height
                    ConnectButton {
                        id: connectButton
                        anchors.horizontalCenter: parent.horizontalCenter
                        colour: page.connectionColorState(page.stage)
                        connected: page.stage === TunnelStages.TunnelStage.connected
                        description: connected ? qsTr("tray_disconnect") : qsTr("tray_connect")
                        onTapped: page.logic.toggle()
                    }
                }
                Item { width: 1; height: Sizes.vpnServerTop }
                ServerItemWidget {
                    objectName: "currentServer"
                    width: parent.width
                    entry: page.logic.currentNode
                    icon: "ic_chevron_right.svg"
                    onTapped: Pages.push("ServerListPage")
                }
                Item { width: 1; height: Sizes.vpnFiguresTop }
                ConnectionFiguresCard {
                    objectName: "connectionFigures"
                    width: parent.width
                    visible: page.stage === TunnelStages.TunnelStage.connected && figures.known
                    figures: page.logic.figures
                }
                // "Check for leaks": while connected; the verdict, findings and advice below it.
                LeakCheckLogic {
                    id: leakCheck
                }
                Item { width: 1; height: Sizes.formSpacing }
                TextLink {
                    objectName: "checkLeaksButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("check_for_leaks")
                    enabled: page.stage === TunnelStages.TunnelStage.connected && !leakCheck.running
                    opacity: enabled ? 1 : 0.4
                    onClicked: leakCheck.check()
                }
                Text {
                    objectName: "leakCheckHeadline"
                    width: parent.width
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: leakCheck.headline
                    textFormat: Text.PlainText  // holds addresses and the service's words
                    font.pixelSize: Theme.bodyMedium.pixelSize
                    font.bold: true
                    color: leakCheck.verdict === "leak" ? Theme.danger : Theme.text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Repeater {
                    model: leakCheck.details
                    delegate: Text {
                        required property string modelData
                        required property int index
                        objectName: "leakCheckDetail" + index
                        width: parent ? parent.width : 0
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: modelData
                        textFormat: Text.PlainText
                        font.pixelSize: Sizes.noteTextSize
                        color: Theme.text
                    }
                }
            }
        }
    }
}
