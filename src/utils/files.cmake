# The helpers that live beside the pages: the theme's two palettes and the host channel
# with the endpoint probe's call; the message catalogue and the AES text cipher here are
# the library velmora_utils (libs/CMakeLists.txt). The rest of what used to live here are
# the libraries of libs/.
list(APPEND VELMORA_SOURCES
  utils/custom_theme.h utils/custom_theme.cpp
  utils/verification_channel.h utils/verification_channel.cpp
  # The tunnel's stages, an enumeration the pages compare with, and the channel's names.
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/tunnel_protocol.h
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/tunnel_stage.h
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/tunnel_stage.cpp
  # How the connection's health is judged from the counters: the page and the service agree.
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/connection_health.h
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/connection_health.cpp
)
