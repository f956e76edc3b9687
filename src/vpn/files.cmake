list(APPEND VELMORA_SOURCES
  vpn/vpn_connection.h vpn/vpn_connection.cpp
  vpn/connection_figures.h vpn/connection_figures.cpp
  vpn/leak_protection_settings.h vpn/leak_protection_settings.cpp
  vpn/connection_settings.h vpn/connection_settings.cpp
  vpn/split_tunnel_settings.h vpn/split_tunnel_settings.cpp
  vpn/reconnect_plan.h vpn/reconnect_plan.cpp
  vpn/connection_notices.h vpn/connection_notices.cpp
  vpn/own_servers.h vpn/own_servers.cpp
  vpn/connection_intent.h
  vpn/connection_failure.h vpn/connection_failure.cpp
  vpn/server_entries.h vpn/server_entries.cpp
  vpn/stored_choice.h vpn/stored_choice.cpp
)
