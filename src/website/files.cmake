list(APPEND VELMORA_SOURCES
  website/website_logic.h website/website_logic.cpp
)
list(APPEND VELMORA_QML
  website/WebsitePage.qml
)
