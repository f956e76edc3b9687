list(APPEND VELMORA_SOURCES
  cli/command_line.h cli/command_line.cpp
  cli/command_request.h cli/command_request.cpp
  cli/command_runner.h cli/command_runner.cpp
  cli/command_output.h cli/command_output.cpp
  cli/english_text.h cli/english_text.cpp
  cli/import_command.h cli/import_command.cpp
  cli/app_scope_launch.h cli/app_scope_launch.cpp
)
