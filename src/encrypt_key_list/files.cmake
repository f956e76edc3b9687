# The key list: its controller, the stored entry text and the page.
list(APPEND VELMORA_SOURCES
  encrypt_key_list/key_entry.h encrypt_key_list/key_entry.cpp
  encrypt_key_list/encrypt_key_list_logic.h encrypt_key_list/encrypt_key_list_logic.cpp
)
list(APPEND VELMORA_QML
  encrypt_key_list/EncryptKeyListPage.qml
)
