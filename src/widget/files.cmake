list(APPEND VELMORA_SOURCES
  widget/snackbar_util.h widget/snackbar_util.cpp
  widget/tinted_icon_provider.h widget/tinted_icon_provider.cpp
  widget/asset_picture_provider.h widget/asset_picture_provider.cpp
  widget/input_filter.h widget/input_filter.cpp
  widget/keyboard_focus.h widget/keyboard_focus.cpp
  widget/screen_reader.h widget/screen_reader.cpp
)
list(APPEND VELMORA_QML
  widget/NoticeHost.qml
  widget/BottomNavItem.qml
  widget/PageScaffold.qml
  widget/AppBar.qml
  widget/TintedIcon.qml
  widget/IconButton.qml
  widget/AppBarIconButton.qml
  widget/InputField.qml
  widget/ThemedSwitch.qml
  widget/SlidePicker.qml
  widget/WarningDialog.qml
  widget/PrimaryButton.qml
  widget/TextLink.qml
  widget/ServerRow.qml
  widget/SelectionMark.qml
  widget/ChoosableServerRow.qml
  widget/ServerItemWidget.qml
  widget/PremiumServerItemWidget.qml
  widget/FreeServerItemWidget.qml
  widget/ScrollingColumn.qml
  widget/SettingRow.qml
  widget/ToolCard.qml
  widget/FocusRing.qml
  widget/KeyControl.qml
)
