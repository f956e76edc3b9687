# The HTTP request pipeline, and the AES text cipher it sits beside in utils/.
list(APPEND VELMORA_SOURCES
  utils/encrypt_util.h utils/encrypt_util.cpp
  net/http_types.h net/http_types.cpp
  net/http_value.h net/http_value.cpp
  net/http_result.h net/http_result.cpp
  net/form_encoding.h net/form_encoding.cpp
  net/url_forming.h net/url_forming.cpp
  net/body_decoding.h net/body_decoding.cpp
  net/credential_masking.h net/credential_masking.cpp
  net/http_interceptor.h
  net/custom_interceptor.h net/custom_interceptor.cpp
  net/traffic_logger.h net/traffic_logger.cpp
  net/connectivity_check.h net/connectivity_check.cpp
  net/reply_watch.h net/reply_watch.cpp
  net/http_client.h net/http_client.cpp
  net/http_client_setup.h net/http_client_setup.cpp
)
