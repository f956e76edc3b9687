list(APPEND VELMORA_SOURCES
  map/map_logic.h map/map_logic.cpp
  map/geo_location.h map/geo_location.cpp
)
list(APPEND VELMORA_QML
  map/MapPage.qml
)
