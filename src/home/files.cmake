list(APPEND VELMORA_SOURCES
  home/home_logic.h home/home_logic.cpp
)
list(APPEND VELMORA_QML
  home/HomePage.qml
  home/VPNPage.qml
  home/ConnectButton.qml
  home/ConnectionFiguresCard.qml
  home/ProductPage.qml
  home/MySettingPage.qml
)
