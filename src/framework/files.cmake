list(APPEND VELMORA_SOURCES
  framework/controller.h framework/controller.cpp
  framework/controller_registry.h framework/controller_registry.cpp
  framework/page_stack.h framework/page_stack.cpp
  framework/pager_controller.h framework/pager_controller.cpp
  framework/loading_indicator.h framework/loading_indicator.cpp
  framework/scaled_units.h framework/scaled_units.cpp
  framework/ticker.h framework/ticker.cpp
  framework/app_engine.h framework/app_engine.cpp
  framework/offline_network_factory.h framework/offline_network_factory.cpp
  framework/host_channel.h framework/host_channel.cpp
  framework/theme.h framework/theme.cpp framework/theme_data.h framework/text_style.h
  framework/app_locale.h framework/app_locale.cpp
)
list(APPEND VELMORA_QML
  framework/AppPage.qml
  framework/LoadingHost.qml
  framework/Sizes.qml
)
# The named sizes are one object that every page reads.
set_source_files_properties(framework/Sizes.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
