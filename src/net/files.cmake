# The program's own interceptor and the HTTP client's set-up; the pipeline itself is the
# http library (libs/http).
list(APPEND VELMORA_SOURCES
  net/custom_interceptor.h net/custom_interceptor.cpp
  net/http_client_setup.h net/http_client_setup.cpp
  net/service_origin.h net/service_origin.cpp
)
