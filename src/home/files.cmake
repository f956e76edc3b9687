list(APPEND VELMORA_SOURCES
  home/home_logic.h home/home_logic.cpp
  home/connection_health.h home/connection_health.cpp
  home/connection_figures.h home/connection_figures.cpp
  home/leak_protection_settings.h home/leak_protection_settings.cpp
)
list(APPEND VELMORA_QML
  home/HomePage.qml
  home/VPNPage.qml
  home/ConnectButton.qml
  home/ConnectionFiguresCard.qml
  home/ProductPage.qml
  home/MySettingPage.qml
)
