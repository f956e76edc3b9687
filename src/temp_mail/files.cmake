# The temporary mailbox: its controller and its page.
list(APPEND VELMORA_SOURCES
  temp_mail/temp_mail_logic.h temp_mail/temp_mail_logic.cpp
  temp_mail/mailbox_answers.h temp_mail/mailbox_answers.cpp
  temp_mail/mailbox_requests.h temp_mail/mailbox_requests.cpp
)
list(APPEND VELMORA_QML
  temp_mail/TempMailPage.qml
)
