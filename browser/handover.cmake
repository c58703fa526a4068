# The browser hand-over: the companion host the browser starts (its logic a layer over common, so its
# tests link it alone), and the extension it serves.
find_package(Qt6 REQUIRED COMPONENTS Gui WebSockets)

quillon_layer(browserhost FOLDERS browserhost BELOW quillon_common)
add_executable(quillon-browserhost src/browserhost/app/main.cpp)
target_include_directories(quillon-browserhost PRIVATE $<TARGET_PROPERTY:quillon_browserhost,QUILLON_VIEW>)
target_link_libraries(quillon-browserhost PRIVATE quillon_browserhost Qt6::Gui)
# The program registers the host that lies beside it: a built program has its host built too.
add_dependencies(quillon quillon-browserhost)

set(QUILLON_EXTENSION_DIR ${CMAKE_CURRENT_SOURCE_DIR}/browser/extension)
foreach(t tst_browserhost tst_browserhost_session tst_e2e_browser tst_e2e_handover)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE QUILLON_BROWSERHOST_BIN="$<TARGET_FILE:quillon-browserhost>"
      QUILLON_EXTENSION_DIR="${QUILLON_EXTENSION_DIR}")
    add_dependencies(${t} quillon-browserhost)
  endif()
endforeach()
if(TARGET tst_e2e_browser)
  # Drives a real Chromium over its DevTools protocol.
  target_link_libraries(tst_e2e_browser PRIVATE Qt6::WebSockets)
  add_dependencies(tst_e2e_browser quillon)
endif()

# The package: the host beside the program it starts, the extension with the package's browser files.
include(GNUInstallDirs)
install(TARGETS quillon-browserhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY browser/extension/ DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillon/browser/extension)

# The package's host manifests, in the browsers' system folders: they start the installed host and go
# with the package (not configuration files, so a removal takes them). A program run from its build or
# its own folder has none there; its first-run wizard writes the user's own (shell/MenuExt).
set(QUILLON_PACKAGED_HOST ${CPACK_PACKAGING_INSTALL_PREFIX}/bin/quillon-browserhost)
if(NOT CPACK_PACKAGING_INSTALL_PREFIX)
  set(QUILLON_PACKAGED_HOST /usr/bin/quillon-browserhost)
endif()
set(QUILLON_MANIFESTS ${CMAKE_CURRENT_BINARY_DIR}/host-manifests)
file(WRITE ${QUILLON_MANIFESTS}/chromium/quillon.handover.json "{
    \"allowed_origins\": [
        \"chrome-extension://ehmngbnbdmndckfeioaepndpdhhpemmm/\"
    ],
    \"description\": \"Add Auction Item - Quillon\",
    \"name\": \"quillon.handover\",
    \"path\": \"${QUILLON_PACKAGED_HOST}\",
    \"type\": \"stdio\"
}
")
file(WRITE ${QUILLON_MANIFESTS}/firefox/quillon.handover.json "{
    \"allowed_extensions\": [
        \"handover@quillon.invalid\"
    ],
    \"description\": \"Add Auction Item - Quillon\",
    \"name\": \"quillon.handover\",
    \"path\": \"${QUILLON_PACKAGED_HOST}\",
    \"type\": \"stdio\"
}
")
install(FILES ${QUILLON_MANIFESTS}/chromium/quillon.handover.json DESTINATION /etc/chromium/native-messaging-hosts)
install(FILES ${QUILLON_MANIFESTS}/chromium/quillon.handover.json DESTINATION /etc/opt/chrome/native-messaging-hosts)
install(FILES ${QUILLON_MANIFESTS}/firefox/quillon.handover.json DESTINATION /usr/lib/mozilla/native-messaging-hosts)
