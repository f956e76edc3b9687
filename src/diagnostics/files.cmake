list(APPEND VELMORA_SOURCES
  diagnostics/redactor.h diagnostics/redactor.cpp
  diagnostics/user_redaction.h diagnostics/user_redaction.cpp
  diagnostics/tar_archive.h diagnostics/tar_archive.cpp
  diagnostics/diagnostics_report.h diagnostics/diagnostics_report.cpp
  diagnostics/diagnostics_logic.h diagnostics/diagnostics_logic.cpp
)
list(APPEND VELMORA_QML
  diagnostics/DiagnosticsPage.qml
)
