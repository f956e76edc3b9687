# The key editor: its controller and its page.
list(APPEND VELMORA_SOURCES
  encrypt_edit_key/encrypt_edit_key_logic.h encrypt_edit_key/encrypt_edit_key_logic.cpp
)
list(APPEND VELMORA_QML
  encrypt_edit_key/EncryptEditKeyPage.qml
  encrypt_edit_key/KeyLengthPicker.qml
  encrypt_edit_key/OutlinedField.qml
)
