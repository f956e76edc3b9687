list(APPEND VELMORA_SOURCES
  desktop/external_links.h desktop/external_links.cpp
  desktop/window_activity.h desktop/window_activity.cpp
  desktop/tray_model.h desktop/tray_model.cpp
  desktop/tray_widgets.h desktop/tray_widgets.cpp
  desktop/tray_host.h desktop/tray_host.cpp
  desktop/autostart_entry.h desktop/autostart_entry.cpp
)
list(APPEND VELMORA_RESOURCES
  desktop/tray_disconnected.svg desktop/tray_connecting.svg desktop/tray_connected.svg
)
