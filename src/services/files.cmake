# The builder of the program's services (the VPN connection, the account session and the
# remote configuration), shared by main and the tests.
list(APPEND VELMORA_SOURCES
  services/app_services.h services/app_services.cpp
)
