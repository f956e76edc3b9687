# The account session, and what the sign-in, registration and reset pages share: the
# account service's answers, its requests, the resend countdown and the code row with its
# send button.
list(APPEND VELMORA_SOURCES
  account/account_answer.h account/account_answer.cpp
  account/account_requests.h account/account_requests.cpp
  account/account_session.h account/account_session.cpp
  account/code_form_logic.h account/code_form_logic.cpp
  account/resend_countdown.h account/resend_countdown.cpp
)
list(APPEND VELMORA_QML
  account/SendCodeRow.qml
  account/AccountForm.qml
)
