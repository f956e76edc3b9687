list(APPEND VELMORA_SOURCES
  register/register_logic.h register/register_logic.cpp
)
list(APPEND VELMORA_QML
  register/RegisterPage.qml
)
