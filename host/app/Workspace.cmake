# The workspace file: store and restore of a session's setup.
target_sources(zemo_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Workspace.cpp
)
