list(APPEND VELMORA_SOURCES
  utils/app_settings.h utils/app_settings.cpp
  utils/debug_log.h utils/debug_log.cpp
  utils/app_instance.h
  utils/credential_sealer.h utils/credential_sealer.cpp
  utils/seal_key_store.h utils/seal_key_store.cpp
  utils/preference_store.h utils/preference_store.cpp
  utils/preference_file.h utils/preference_file.cpp
  utils/preference_keys.h
  utils/host_channel.h utils/host_channel.cpp
  utils/verification_channel.h utils/verification_channel.cpp
  utils/messages.h utils/messages.cpp
  utils/app_locale.h utils/app_locale.cpp
  utils/custom_theme.h utils/custom_theme.cpp
  utils/theme_data.h utils/text_style.h
  utils/theme.h utils/theme.cpp
  utils/system_appearance.h utils/system_appearance.cpp
  utils/system_locale.h utils/system_locale.cpp
  utils/app_font.h utils/app_font.cpp
  utils/signal_wait.h
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/tunnel_protocol.h
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/tunnel_stage.h
  ${PROJECT_SOURCE_DIR}/tunnel_service/wire/tunnel_stage.cpp
  utils/tunnel_client.h utils/tunnel_client.cpp
  utils/service_message.h utils/service_message.cpp
  utils/tunnel_figures.h utils/tunnel_figures.cpp
  utils/external_links.h utils/external_links.cpp
)
