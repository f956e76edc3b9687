# The remote configuration's document and the endpoint line of the WireGuard text. The
# operators' tool (tools/) builds the same two sources, so both read documents alike.
list(APPEND VELMORA_SOURCES
  remote_config/remote_document.h remote_config/remote_document.cpp
  remote_config/endpoint_line.h remote_config/endpoint_line.cpp
)
