# The result page of the encrypted chat and its controller.
list(APPEND VELMORA_SOURCES
  encrypt_result/encrypt_result_logic.h encrypt_result/encrypt_result_logic.cpp
)
list(APPEND VELMORA_QML
  encrypt_result/EncryptResultPage.qml
)
