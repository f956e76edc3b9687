pragma Singleton
import QtQuick
import Velmora

// Every margin, row height, icon size and radius the pages draw with, by name, in one place:
// pages write `x: Sizes.pageMargin`. A size that follows the window is written in Units (w,
// h, r, sp: see ScaledUnits); the others are logical pixels, the same in every window. Text
// sizes of the theme's type scale come from its styles (`Theme.bodyMedium.pixelSize`), the
// few others from here. The first groups are shared; the last ones belong to one screen each.
QtObject {
    // Page bodies: their content from the page's edges, and the space between their parts.
    readonly property real pageMargin: 12          // the tabs' columns; the notification and website cards
    readonly property real pageTitlePadding: 12    // around a tab's heading
    readonly property real contentMargin: Units.w * 12  // the mail, the result, the key list, the mailbox's messages
    readonly property real contentSpacing: Units.w * 6  // between the parts of a mail
    readonly property real editorMargin: Units.w * 16   // the key editor; the mailbox's address and buttons
    readonly property real formMargin: 24          // the account forms, the IP location page
    readonly property real formSpacing: 16         // between a form's fields and actions; the account panel's parts
    readonly property real formActionsGap: 8       // more above a form's actions
    readonly property real cardSpacing: 16         // between the tool cards
    readonly property real noteMargin: 24          // a note where a list is empty
    readonly property real diagnosticsMargin: 16   // around the diagnostics page's parts

    // Rows and cards.
    readonly property real cardRadius: 8           // cards, boxes, form buttons and the settings rows' press
    readonly property real cardPadding: 12         // inside a notification, a website card, the mail's body
    readonly property real rowHeight: 48           // the least height of a list row's content
    readonly property real settingRowHeight: 56    // the least height of a settings row
    readonly property real rowPadding: 8           // above and below a settings row's texts
    readonly property real rowInset: 16            // a row's or card's content from its sides
    readonly property real rowGap: 8               // between a row's texts and what follows them
    readonly property real trailingControlInset: 8 // a switch from the end of its row
    readonly property real rowLabelInset: 15       // a server row's label; the figures' columns
    readonly property real rowRadius: Units.r * 10 // the server rows and the connection figures
    readonly property real serverRowPadding: Units.w * 3
    readonly property real keyRowPadding: Units.w * 5
    readonly property real keyRemarkInset: Units.w * (5 + 15)  // a key row's padding and a label's inset
    readonly property real messagePadding: Units.w * 10    // above and below a message card's texts
    readonly property real messageTextInset: Units.w * 16
    readonly property real messageButtonInset: Units.w * 4
    readonly property real toolSymbolInset: 14     // a tool's symbol from the card's side (a tab icon: rowInset)
    readonly property real toolTextInset: 72       // a tool's texts from the card's side
    readonly property real lineSpacing: 2          // between lines stacked in a row, a card or a navigation item
    readonly property real titleSpacing: 4         // between a card's title and its description
    readonly property real labelGap: 8             // between a label and its value
    readonly property real textBoxPadding: 8       // text in a box, from its sides
    readonly property real textBoxLinePadding: 4   // text in a box, from its top and bottom
    readonly property real counterGap: 4           // above a character counter
    readonly property real counterMargin: 12       // a counter from the page's side

    // Bars, buttons and fields.
    readonly property real appBarHeight: 56
    readonly property real appBarInset: 4          // the back button and the actions from the bar's ends
    readonly property real appBarTitleInset: 16    // the title, without a back button
    readonly property real appBarTitleAfterBack: 56  // the title, after the back button
    readonly property real navItemPadding: 6       // above and below a navigation item
    readonly property real iconButtonSize: 48      // an icon button; the trailing control of a server row
    readonly property real iconButtonPressSize: 40 // the circle shown while an icon button is pressed
    readonly property real controlHeight: 48       // form buttons, the code row, the mailbox's address rows
    readonly property real sendButtonGap: 12       // between the code field and its send button
    readonly property real linkPadding: 8          // around a text link
    readonly property real signOutHeight: 44
    readonly property real pillRadius: 88          // ends fully round
    readonly property real fieldRadius: 4          // outlined fields, pickers and their lists
    readonly property real fieldInset: Units.w * 12  // a field's or picker's text from its side
    readonly property real fieldVerticalPadding: Units.h * 12  // an outlined field's text from its top and bottom
    readonly property real fieldTrailingGap: 4     // after a field's trailing controls
    readonly property real inputInset: 4           // the mailbox's name field inside its box
    readonly property real caretWidth: 2
    readonly property real switchKnobInset: 3      // a switch's knob inside its track
    readonly property real progressHeight: 4

    // Icons.
    readonly property real iconSize: 24            // an icon, unless sized
    readonly property real rowIconSize: Units.r * 24   // a settings row's icon, a selection mark
    readonly property real smallIconSize: Units.r * 18 // a selection mark's check, a server row's trailing icon, the probe's spinner
    readonly property real navIconSize: Units.w * 24
    readonly property real symbolSize: 28          // the tools' symbols, a dialog's warning sign
    readonly property real largeIconSize: 40       // the tools' tab icons
    readonly property real spinnerSize: 28         // a form button's spinner

    // Lines.
    readonly property real hairline: 1             // outlines and dividers
    readonly property real focusLineWidth: 2       // a focused field's underline
    readonly property real markRingWidth: 2        // a selection mark's ring
    readonly property real focusRingWidth: 2       // the ring around the control the keyboard's focus is on
    readonly property real focusRingGap: 4         // between a round button and its focus ring

    // Text sizes besides those of the theme's styles.
    readonly property real noteTextSize: 13        // the VPN tab's notes, the empty own-server list
    readonly property real figureTextSize: 15      // a connection figure's value
    readonly property real headingTextSize: Units.sp * 20  // the tools' heading, the chat buttons
    readonly property real chatTextSize: Units.sp * 16     // the chat input, the key editor's Save
    readonly property real chatFieldTextSize: Units.sp * 15  // the result, the key editor's fields

    // Dialogs, notices and the loading indicator.
    readonly property real dialogWidth: 320        // at most
    readonly property real dialogMargin: 24        // at least, from the window's sides
    readonly property real dialogIconGap: 12       // between a warning sign and the question
    readonly property real dialogRadius: 12
    readonly property real probeCardPadding: 16    // the probe dialog's card around its content
    readonly property real probeCardLeastWidth: Units.w * 270
    readonly property real probeCardMostWidth: Units.w * 350
    readonly property real probeCardLeastHeight: Units.h * 270
    readonly property real probeCardMostHeight: Units.h * 350
    readonly property real probeDialogMargin: 8    // the probe dialog's card from the window's sides
    readonly property real probeTextPadding: 12    // beside the probe dialog's text
    readonly property real loadingBoxSize: 72
    readonly property real loadingRadius: 10
    readonly property real noticeMargin: 10        // from the window's sides, and above it while away
    readonly property real noticePadding: 16
    readonly property real noticeRadius: 15

    // The VPN tab.
    readonly property real vpnMargin: 32
    readonly property real vpnBackgroundTop: Units.h * 50
    readonly property real vpnStatusTop: Units.h * 25
    readonly property real vpnButtonTop: Units.h * 15
    readonly property real vpnServerTop: Units.h * 38
    readonly property real vpnFiguresTop: Units.h * 12
    readonly property real connectButtonSize: 150
    readonly property real connectedSymbolSize: 48
    readonly property real powerSymbolSize: Units.r * 50
    readonly property real figuresPadding: serverRowPadding + 4
    readonly property real figuresColumnGap: 12
    readonly property real figuresRowGap: 10

    // The server list.
    readonly property real serverListMargin: 20
    readonly property real serverHeadingGap: 20    // under a group's heading
    readonly property real serverGroupGap: 30      // between the groups
    readonly property real serverRowGap: 8         // above each row (and below, in the two groups)
    readonly property real ownServersGap: 12       // above the own servers

    // The mailbox and the mail.
    readonly property real mailHeaderSpacing: Units.h * 8
    readonly property real addressSpacing: 6       // between the parts of the address editor
    readonly property real domainPickerHeight: 40
    readonly property real mailBodyRadius: 3
    readonly property real attachmentHeight: 30
    readonly property real attachmentSpacing: Units.w * 12

    // The IP location page.
    readonly property real infoSpacing: 12         // between its rows, and once more under the picture

    // The chat and its keys.
    readonly property real chatButtonHeight: Units.h * 40
    readonly property real chatButtonGap: Units.h * 32  // under the chat buttons, and as much above them
    readonly property real chatButtonRadius: 7
    readonly property real editorGap: Units.h * 12      // between the key editor's parts
    readonly property real editorSectionGap: Units.h * 16
    readonly property real keyLengthHeight: Units.h * 43
    readonly property real saveButtonHeight: Units.h * 38
    readonly property real saveButtonRadius: 5
}
