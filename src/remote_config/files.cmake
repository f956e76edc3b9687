# The remote configuration's document, its signature and the endpoint line of the
# WireGuard text. The operators' tool (tools/) builds the same sources, so both read and
# check documents alike.
list(APPEND VELMORA_SOURCES
  remote_config/remote_document.h remote_config/remote_document.cpp
  remote_config/config_signature.h remote_config/config_signature.cpp
  remote_config/endpoint_line.h remote_config/endpoint_line.cpp
)
