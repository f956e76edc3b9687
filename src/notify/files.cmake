list(APPEND VELMORA_SOURCES
  notify/notify_logic.h notify/notify_logic.cpp
)
list(APPEND VELMORA_QML
  notify/NotifyPage.qml
)
