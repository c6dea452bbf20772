# cmake --install: the program, the processor plug-in where the program finds
# it by default (../lib/zemo beside bin), a desktop entry and an icon. The
# batch mode is the same executable.
install(TARGETS zemo RUNTIME DESTINATION bin)
install(TARGETS ctrlcore LIBRARY DESTINATION lib/zemo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zemo.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/host/framework/icons/zemo.svg DESTINATION share/icons/hicolor/scalable/apps)
