# The Analyser's logic and the memory configuration dialog's logic.
target_sources(zemo_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Analyser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MemoryConfiguration.cpp
)

# DoNextStimulation for plug-ins. An executable that loads a plug-in links
# this object library and sets ENABLE_EXPORTS.
add_library(zemo_analyser_exports OBJECT ${CMAKE_CURRENT_LIST_DIR}/AnalyserExports.cpp)
target_link_libraries(zemo_analyser_exports PUBLIC zemo_app_core)
