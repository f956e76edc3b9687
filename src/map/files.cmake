list(APPEND VELMORA_SOURCES
  map/map_logic.h map/map_logic.cpp
)
list(APPEND VELMORA_QML
  map/MapPage.qml
)
