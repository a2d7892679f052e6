# Compiler rules shared by every target, and the build settings compiled into one generated header.

add_library(solvane_compile_options INTERFACE)
target_compile_features(solvane_compile_options INTERFACE cxx_std_20)
target_compile_options(solvane_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<BOOL:${SOLVANE_WERROR}>:-Werror>)
target_compile_definitions(solvane_compile_options INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY)
option(SOLVANE_WERROR "Treat warnings as errors" OFF)

# Build settings. The defaults point at a local demo project so that a build without real
# accounts runs against the local backend; a release build sets them on the command line.
set(SOLVANE_FIREBASE_API_KEY "demo-api-key" CACHE STRING "Firebase Web API key (never logged or shown)")
set(SOLVANE_FIREBASE_APP_ID "1:000000000000:web:0000000000000000000000" CACHE STRING "Firebase app id")
set(SOLVANE_FIREBASE_SENDER_ID "000000000000" CACHE STRING "Firebase messaging sender id")
set(SOLVANE_FIREBASE_PROJECT_ID "demo-solvane" CACHE STRING "Firebase project id")
set(SOLVANE_FIREBASE_AUTH_DOMAIN "demo-solvane.firebaseapp.com" CACHE STRING "Firebase auth domain")
set(SOLVANE_FIREBASE_STORAGE_BUCKET "demo-solvane.appspot.com" CACHE STRING "Firebase storage bucket")
set(SOLVANE_FUNCTIONS_DOMAIN "cloudfunctions.net" CACHE STRING "Cloud Functions domain")
set(SOLVANE_OPENROUTER_BASE "https://openrouter.ai" CACHE STRING "OpenRouter API address")
set(SOLVANE_SITE_BASE "https://solvane.com" CACHE STRING "The vendor's site")
set(SOLVANE_UPDATE_FEED_PATH "/updates/appcast-windows.xml" CACHE STRING "Update feed path on the vendor's site")
set(SOLVANE_UPDATE_PUBLIC_KEY "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" CACHE STRING
    "Base64 text of the 32-byte Ed25519 key that signs updates")
set(SOLVANE_MAKER_NAME "SOLVANE" CACHE STRING "Maker's name in the version block")
set(SOLVANE_MAKER_NOTICE "Copyright (C) SOLVANE. All rights reserved." CACHE STRING "Legal notice in the version block")
set(SOLVANE_MAX_ATTACHMENT_MB "20" CACHE STRING
    "Largest file, in MiB, that the workspace accepts as a prompt attachment")

configure_file(${CMAKE_SOURCE_DIR}/cmake/solvane_build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/solvane_build_config.h @ONLY)
add_library(solvane_config INTERFACE)
target_include_directories(solvane_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
