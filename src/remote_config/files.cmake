# The remote configuration: the mirror walk and the endpoint line of the WireGuard text.
# The document and its signature beside them are the library velmora_remote_document
# (libs/CMakeLists.txt), which the operators' tool (tools/) links too, so both read and
# check documents alike.
list(APPEND VELMORA_SOURCES
  remote_config/endpoint_line.h remote_config/endpoint_line.cpp
  remote_config/remote_configuration.h remote_config/remote_configuration.cpp
)
