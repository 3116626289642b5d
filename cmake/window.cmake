# korvo: the game in a window on the SDL host, and the files that install it for a desktop.
find_package(SDL2 REQUIRED)
find_package(tomlplusplus REQUIRED)

# The key table, the scaler and the settings file: plain functions the window's tests link as they are.
add_library(korvo_sdl_parts STATIC hosts/sdl/sdl_keys.cpp hosts/sdl/sdl_scaler.cpp hosts/sdl/sdl_settings.cpp)
target_include_directories(korvo_sdl_parts PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(korvo_sdl_parts PUBLIC korvo_host_parts SDL2::SDL2 tomlplusplus::tomlplusplus)

add_library(korvo_host_sdl OBJECT hosts/sdl/sdl_host.cpp hosts/sdl/sdl_clock.cpp hosts/sdl/sdl_video.cpp hosts/sdl/sdl_audio.cpp
  hosts/sdl/sdl_hotkeys.cpp hosts/sdl/sdl_pad.cpp hosts/sdl/sdl_recorder.cpp hosts/sdl/sdl_logs.cpp
  hosts/sdl/sdl_replay.cpp)
# korvo_media for the screenshots' PNG files; korvo_script for the recordings.
target_link_libraries(korvo_host_sdl PUBLIC korvo_core korvo_sdl_parts korvo_media korvo_script SDL2::SDL2 ${CMAKE_DL_LIBS})

add_executable(korvo hosts/sdl/main_window.cpp)
target_compile_definitions(korvo PRIVATE KORVO_VERSION="${PROJECT_VERSION}")
target_link_libraries(korvo PRIVATE korvo_core korvo_host_sdl)

# ---- Icons: drawn by the picture generator at each size, and the window's own as source ------------
set(korvo_app_id net.korvosnake.korvo)
set(korvo_icon_sizes 16 32 48 64 128 256)
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(icon_files)
set(icon_args)
set(icon_dirs)
foreach(size ${korvo_icon_sizes})
  list(APPEND icon_files ${icon_dir}/${size}/${korvo_app_id}.png)
  list(APPEND icon_args --icon ${size}:${icon_dir}/${size}/${korvo_app_id}.png)
  list(APPEND icon_dirs ${icon_dir}/${size})
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dirs}
  COMMAND draw-pictures ${icon_args}
  DEPENDS draw-pictures VERBATIM)
add_custom_target(korvo_icons ALL DEPENDS ${icon_files})
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/window_icon.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND draw-pictures --window-icon ${CMAKE_BINARY_DIR}/generated/window_icon.cpp
  DEPENDS draw-pictures VERBATIM)
target_sources(korvo_host_sdl PRIVATE ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)

# ---- Install ---------------------------------------------------------------------------------------
set(KORVO_DESKTOP_FILE ${CMAKE_SOURCE_DIR}/dist/${korvo_app_id}.desktop)
# A package that puts the programs where a desktop's PATH may not reach (Debian's /usr/games) has the
# entry start korvo-launch by its installed path; `make install` leaves it to PATH.
option(KORVO_DESKTOP_FULL_PATH "The desktop entry starts korvo-launch by its installed path" OFF)
if(KORVO_DESKTOP_FULL_PATH)
  file(READ ${KORVO_DESKTOP_FILE} desktop_entry)
  string(REPLACE "\nExec=korvo-launch\n" "\nExec=${CMAKE_INSTALL_FULL_BINDIR}/korvo-launch\n" full_path_entry
         "${desktop_entry}")
  if(full_path_entry STREQUAL desktop_entry)
    message(FATAL_ERROR "${KORVO_DESKTOP_FILE} has no line Exec=korvo-launch for KORVO_DESKTOP_FULL_PATH to change")
  endif()
  set(KORVO_DESKTOP_FILE ${CMAKE_BINARY_DIR}/${korvo_app_id}.desktop)
  file(CONFIGURE OUTPUT ${KORVO_DESKTOP_FILE} CONTENT "${full_path_entry}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/${korvo_app_id}.desktop)
endif()
set(KORVO_METAINFO_FILE ${CMAKE_SOURCE_DIR}/dist/${korvo_app_id}.metainfo.xml)
install(TARGETS korvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${KORVO_PROGRAM_PERMISSIONS})
install(PROGRAMS dist/korvo-launch DESTINATION ${CMAKE_INSTALL_BINDIR} PERMISSIONS ${KORVO_PROGRAM_PERMISSIONS})
install(FILES ${KORVO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        PERMISSIONS ${KORVO_DATA_PERMISSIONS})
install(FILES ${KORVO_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        PERMISSIONS ${KORVO_DATA_PERMISSIONS})
install(FILES dist/korvo.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 PERMISSIONS ${KORVO_DATA_PERMISSIONS})
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${KORVO_DATA_PERMISSIONS})
foreach(size ${korvo_icon_sizes})
  install(FILES ${icon_dir}/${size}/${korvo_app_id}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          PERMISSIONS ${KORVO_DATA_PERMISSIONS})
endforeach()
