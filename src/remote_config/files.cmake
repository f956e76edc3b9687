# The remote configuration: the mirror walk, and the document, its signature and the
# endpoint line of the WireGuard text. The operators' tool (tools/) builds the same
# document and signature sources, so both read and check documents alike.
list(APPEND VELMORA_SOURCES
  remote_config/remote_document.h remote_config/remote_document.cpp
  remote_config/config_signature.h remote_config/config_signature.cpp
  remote_config/endpoint_line.h remote_config/endpoint_line.cpp
  remote_config/remote_configuration.h remote_config/remote_configuration.cpp
)
