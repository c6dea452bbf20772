# The rows and hover texts of the listings: plain logic, no widgets, so the
# benchmarks and tests build them without a display.
add_library(zemo_listing STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ListingRows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HoverText.cpp
)
target_link_libraries(zemo_listing PUBLIC zemo_app_core zemo_expr)
target_include_directories(zemo_listing PUBLIC ${CMAKE_CURRENT_LIST_DIR})

if(TARGET Qt6::Widgets)
  add_library(zemo_code_views STATIC
    ${CMAKE_CURRENT_LIST_DIR}/MarkImages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListingView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnknownCodeView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CallStackWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProjectWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CommandField.cpp
  )
  set_target_properties(zemo_code_views PROPERTIES AUTOMOC ON)
  target_link_libraries(zemo_code_views PUBLIC zemo_listing Qt6::Widgets)
endif()
