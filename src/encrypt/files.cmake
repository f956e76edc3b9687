# The encrypted chat page and its controller.
list(APPEND VELMORA_SOURCES
  encrypt/encrypt_logic.h encrypt/encrypt_logic.cpp
)
list(APPEND VELMORA_QML
  encrypt/EncryptPage.qml
  encrypt/ChatButton.qml
)
