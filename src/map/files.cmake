list(APPEND VELMORA_SOURCES
  map/map_logic.h map/map_logic.cpp
  map/geo_location.h map/geo_location.cpp
  map/geo_request.h map/geo_request.cpp
)
list(APPEND VELMORA_QML
  map/MapPage.qml
)
