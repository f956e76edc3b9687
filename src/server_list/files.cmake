# The server list: its controller, the entry rules, the page, its heading and its loading dialog
# (the rows are shared widgets, in widget/).
list(APPEND VELMORA_SOURCES
  server_list/server_entry.h server_list/server_entry.cpp
  server_list/server_list_logic.h server_list/server_list_logic.cpp
)
list(APPEND VELMORA_QML
  server_list/ServerListPage.qml
  server_list/ProbeLoadingDialog.qml
  server_list/ServerGroupHeading.qml
)
