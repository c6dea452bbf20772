# Run control: the worker thread, the stepping commands and the temporary
# stops. Line starts and ranges come from the debug database.
find_package(Threads REQUIRED)
target_sources(zemo_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BreakpointRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemporaryStops.cpp
)
target_link_libraries(zemo_app_core PUBLIC zemo_debuginfo Threads::Threads)
