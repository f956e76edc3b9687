pragma ComponentBehavior: Bound
import QtQuick
import Velmora

// Where the service places this machine's public address now; refresh asks again.
AppPage {
    id: page
    logic: MapLogic {}
    readonly property MapLogic mapLogic: logic as MapLogic

    appBar: AppBar {
        title: "IP 地址"
        AppBarIconButton {
            objectName: "refreshButton"
            description: qsTr("a11y_refresh")
            icon: "ic_refresh.svg"
            colour: Theme.primary
            onClicked: page.mapLogic.initLocation()
        }
    }

    ScrollingColumn {
        id: body
        margin: Sizes.formMargin
        spacing: Sizes.infoSpacing

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, Units.w * 240)
            height: width * 2 / 3
            sourceSize.width: Math.round(width)
            sourceSize.height: Math.round(height)
            source: "qrc:/Velmora/assets/dedicated_ip_image.svg"
        }
        Item { width: 1; height: Sizes.infoSpacing }
        Repeater {
            model: [
                ["IP:", page.mapLogic.ip, "ipValue"],
                ["CountryCode:", page.mapLogic.countryCode, "countryCodeValue"],
                ["Country:", page.mapLogic.country, "countryValue"],
                ["Region:", page.mapLogic.region, "regionValue"],
                ["City:", page.mapLogic.city, "cityValue"],
                ["Latitude:", page.mapLogic.latitudeText, "latitudeValue"],
                ["Longitude:", page.mapLogic.longitudeText, "longitudeValue"],
                ["TimeZone:", page.mapLogic.timezone, "timezoneValue"]
            ]
            delegate: Row {
                id: figure
                required property var modelData
                width: body.columnWidth
                spacing: Sizes.labelGap
                Text {
                    text: figure.modelData[0]
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyLarge.pixelSize
                    font.bold: true
                    color: Theme.text
                }
                Text {
                    objectName: figure.modelData[2]
                    text: figure.modelData[1]
                    textFormat: Text.PlainText  // outside data: shown, never interpreted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodyLarge.pixelSize
                    color: Theme.text
                }
            }
        }
    }
}
