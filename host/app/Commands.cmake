# The command language and the code-point commands with their dialogs' logic.
target_sources(zemo_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommandInterpreter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodePointCommands.cpp
)
