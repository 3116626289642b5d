# korvo: the game in a window on the SDL host, and the files that install it for a desktop.
find_package(SDL2 REQUIRED)

add_library(korvo_host_sdl OBJECT
  platform/host_sdl.cpp platform/host_sdl_video.cpp platform/host_sdl_audio.cpp platform/host_sdl_keys.cpp)
target_link_libraries(korvo_host_sdl PUBLIC korvo_core SDL2::SDL2)

add_executable(korvo shell/main_window.cpp)
target_compile_definitions(korvo PRIVATE KORVO_VERSION="${PROJECT_VERSION}")
target_link_libraries(korvo PRIVATE korvo_core korvo_host_sdl)
install(TARGETS korvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
