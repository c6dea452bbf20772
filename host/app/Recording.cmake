# Coverage and profile of a run, from the plug-in's recording, written for the
# tools that read them.
target_sources(zemo_app_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RecordingLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoverageReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfileReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecordingSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VcdRecording.cpp
)
