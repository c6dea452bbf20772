# The project window's tree, filled by the debug database while it reads.
target_sources(zemo_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProjectModel.cpp
)
