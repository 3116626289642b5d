# The browser build (make web): the program and its machine on the page's host, as korvo.js and
# korvo.wasm beside the page, all in the build directory, ready for any static web server.
set(web_flags -fexceptions)  # Terminate unwinds to the entry point by an exception
target_compile_options(korvo_core PUBLIC ${web_flags})

# korvo.js for the page; korvo-replay.js, the same with the korvo-headless script and recording parser,
# which the page loads instead for a replay (a shared link, a .replay file) and for a test's ?script=.
foreach(build korvo korvo-replay)
  set(target korvo_web_${build})
  # The window's CPU scaler (it has no SDL in it) gives the page the same sharp pixels.
  add_executable(${target} hosts/web/main_web.cpp hosts/web/web_host.cpp hosts/headless/key_names.cpp
    hosts/headless/recording.cpp hosts/sdl/sdl_scaler.cpp)
  set(never_wait WebKey WebPointer WebScale WebRecording)
  if(build STREQUAL korvo-replay)
    # A replay's file results and the check of a shared run (the same as korvo-headless --verify's).
    target_sources(${target} PRIVATE hosts/headless/script.cpp hosts/headless/headless_options.cpp
      hosts/headless/replay_check.cpp hosts/headless/verify.cpp hosts/headless/sha256.cpp)
    # The check runs to its end without yielding to the browser.
    list(APPEND never_wait WebLoadReplay WebSetSpeed WebTakeOver WebCheck)
    target_compile_definitions(${target} PRIVATE KORVO_WEB_SCRIPTS)
  endif()
  list(JOIN never_wait "','" never_wait_list)
  target_link_libraries(${target} PRIVATE korvo_core korvo_host_parts)
  target_compile_options(${target} PRIVATE ${web_flags})
  target_compile_definitions(${target} PRIVATE KORVO_VERSION="${PROJECT_VERSION}")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${build} SUFFIX .js)
  target_link_options(${target} PRIVATE ${web_flags}
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    # What never waits need not be able to unwind: the page's calls in, the scaler, the key names and
    # recordings, the picture decoder (a smaller program; the browser tests would catch a wrong name).
    "-sASYNCIFY_REMOVE=['${never_wait_list}','sdlhost::*','headless::*','ShowImage*']"
    -sDISABLE_EXCEPTION_CATCHING=0
    -sALLOW_MEMORY_GROWTH=1
    -sMALLOC=emmalloc  # the small allocator: the program allocates little, and every byte is downloaded
    -sENVIRONMENT=web
    -sINVOKE_RUN=0
    # A recording or script (up to megabytes) goes to the program in memory from malloc, not on the stack.
    -sEXPORTED_FUNCTIONS=_malloc,_free
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8,FS,HEAP32,HEAPU8
    -lidbfs.js)
endforeach()
target_compile_options(korvo_host_parts PRIVATE ${web_flags})

# The page, its script and style, its manifest and icons (drawn by draw-pictures --web-icons and
# committed, so that this build needs no native libpng; tests/web checks they are what it draws),
# copied beside the program.
set(web_page_files index.html page.js page.css speaker_worklet.js manifest.webmanifest
  icons/icon-192.png icons/icon-512.png icons/icon-maskable-512.png)
set(web_page_outputs)
foreach(file ${web_page_files})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/hosts/web/page/${file} ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/hosts/web/page/${file} VERBATIM)
  list(APPEND web_page_outputs ${CMAKE_BINARY_DIR}/${file})
endforeach()

# The speaker synthesis alone, for the page's audio thread: a plain WebAssembly module.
add_executable(korvo_speaker hosts/web/speaker_wasm.cpp platform/speaker_synth.cpp)
target_include_directories(korvo_speaker PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(korvo_speaker PROPERTIES OUTPUT_NAME speaker SUFFIX .wasm)
target_compile_options(korvo_speaker PRIVATE -fno-exceptions)
target_link_options(korvo_speaker PRIVATE -fno-exceptions -sSTANDALONE_WASM --no-entry -sMALLOC=emmalloc
  -sALLOW_MEMORY_GROWTH=0
  -sINITIAL_MEMORY=1048576 -sTOTAL_STACK=65536 -sFILESYSTEM=0)

# The service worker, last: it lists every file the page needs and is named by their contents.
set(web_cached_files ${web_page_files} korvo.js korvo.wasm korvo-replay.js korvo-replay.wasm speaker.wasm)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/service-worker.js
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_BINARY_DIR} -DTEMPLATE=${CMAKE_SOURCE_DIR}/hosts/web/service_worker.js
    "-DFILES=${web_cached_files}" -P ${CMAKE_SOURCE_DIR}/hosts/web/build_worker.cmake
  DEPENDS ${web_page_outputs} korvo_web_korvo korvo_web_korvo-replay korvo_speaker
    ${CMAKE_SOURCE_DIR}/hosts/web/service_worker.js ${CMAKE_SOURCE_DIR}/hosts/web/build_worker.cmake
  VERBATIM)
add_custom_target(korvo_web_page ALL DEPENDS ${web_page_outputs} ${CMAKE_BINARY_DIR}/service-worker.js)
