# The mail detail page of the temporary mailbox, its controller and the mail body sanitiser.
list(APPEND VELMORA_SOURCES
  mail_detail/inline_image.h mail_detail/inline_image.cpp
  mail_detail/mail_body_sanitiser.h mail_detail/mail_body_sanitiser.cpp
  mail_detail/mail_detail_logic.h mail_detail/mail_detail_logic.cpp
)
list(APPEND VELMORA_QML
  mail_detail/MailDetailPage.qml
)
