# The server list: its controller, the entry rules, the page and its rows.
list(APPEND VELMORA_SOURCES
  server_list/server_entry.h server_list/server_entry.cpp
  server_list/server_list_logic.h server_list/server_list_logic.cpp
)
list(APPEND VELMORA_QML
  server_list/ServerListPage.qml
  server_list/ProbeLoadingDialog.qml
  server_list/ServerGroupHeading.qml
  server_list/shared_widgets/ServerRow.qml
  server_list/shared_widgets/SelectionMark.qml
  server_list/shared_widgets/ServerItemWidget.qml
  server_list/shared_widgets/PremiumServerItemWidget.qml
  server_list/shared_widgets/FreeServerItemWidget.qml
)
