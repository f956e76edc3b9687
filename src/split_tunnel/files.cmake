list(APPEND VELMORA_SOURCES
  split_tunnel/desktop_entry.h split_tunnel/desktop_entry.cpp
  split_tunnel/desktop_apps.h split_tunnel/desktop_apps.cpp
  split_tunnel/desktop_app_model.h split_tunnel/desktop_app_model.cpp
  split_tunnel/app_icon_provider.h split_tunnel/app_icon_provider.cpp
  split_tunnel/split_tunnel_logic.h split_tunnel/split_tunnel_logic.cpp
)
list(APPEND VELMORA_QML
  split_tunnel/SplitTunnelPage.qml
)
