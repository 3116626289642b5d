# korvo: the game in a window on the SDL host.
add_executable(korvo shell/main_window.cpp)
install(TARGETS korvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
