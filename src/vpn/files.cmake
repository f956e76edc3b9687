list(APPEND VELMORA_SOURCES
  vpn/vpn_connection.h vpn/vpn_connection.cpp
  vpn/connection_health.h vpn/connection_health.cpp
  vpn/connection_figures.h vpn/connection_figures.cpp
  vpn/leak_protection_settings.h vpn/leak_protection_settings.cpp
)
