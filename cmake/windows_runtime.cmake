# On Windows the programs find their DLLs beside them: Qt's libraries, the
# platform plugins (the real window, and the offscreen one that the tests and
# headless runs use) and the MinGW runtime. They are copied into the build
# folder, so that it runs as it is, and installed with the programs.

set(korvane_runtime_files)
foreach(module IN ITEMS Core Gui Widgets Network)
  list(APPEND korvane_runtime_files "$<TARGET_FILE:Qt6::${module}>")
endforeach()
set(korvane_platform_plugins
  "$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>"
  "$<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>")

if(MINGW)
  foreach(library IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
      message(FATAL_ERROR "The compiler does not know where its ${library} is")
    endif()
    list(APPEND korvane_runtime_files "${found}")
  endforeach()
endif()

add_custom_target(korvane_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${korvane_runtime_files} "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${korvane_platform_plugins}
          "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms"
  COMMAND_EXPAND_LISTS
  COMMENT "Copying the Qt and MinGW run-time beside the programs")

install(FILES ${korvane_runtime_files} DESTINATION ${korvane_program_dir})
install(FILES ${korvane_platform_plugins} DESTINATION ${korvane_program_dir}/platforms)
