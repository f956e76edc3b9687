list(APPEND VELMORA_SOURCES
  leak_check/leak_check_result.h leak_check/leak_check_result.cpp
  leak_check/dns_echo.h leak_check/dns_echo.cpp
  leak_check/leak_check.h leak_check/leak_check.cpp
  leak_check/leak_check_logic.h leak_check/leak_check_logic.cpp
)
