list(APPEND VELMORA_SOURCES
  login/login_logic.h login/login_logic.cpp
)
list(APPEND VELMORA_QML
  login/LoginPage.qml
)
