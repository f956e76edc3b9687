list(APPEND VELMORA_SOURCES
  forget_password/forget_password_logic.h forget_password/forget_password_logic.cpp
)
list(APPEND VELMORA_QML
  forget_password/ForgetPasswordPage.qml
)
