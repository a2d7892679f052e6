# Builds the seed database asset from its checked-in SQL source with the sqlite3 tool:
# assets/sqlite_db_files/solvane_local.sql -> data/flutter_assets/assets/sqlite_db_files/solvane_local.db.
# The file is generated into a temporary name and renamed, so an interrupted build never leaves
# a half-made seed behind.
find_program(SOLVANE_SQLITE3 sqlite3 REQUIRED)
set(solvane_seed_sql ${CMAKE_SOURCE_DIR}/assets/sqlite_db_files/solvane_local.sql)
set(solvane_seed_db ${SOLVANE_DATA_DIR}/flutter_assets/assets/sqlite_db_files/solvane_local.db)
get_filename_component(solvane_seed_dir ${solvane_seed_db} DIRECTORY)
add_custom_command(
  OUTPUT ${solvane_seed_db}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${solvane_seed_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${solvane_seed_db}.tmp
  COMMAND ${SOLVANE_SQLITE3} -bail ${solvane_seed_db}.tmp ".read '${solvane_seed_sql}'"
  COMMAND ${CMAKE_COMMAND} -E rename ${solvane_seed_db}.tmp ${solvane_seed_db}
  DEPENDS ${solvane_seed_sql}
  COMMENT "Building the seed database"
  VERBATIM)
add_custom_target(solvane_seed_database ALL DEPENDS ${solvane_seed_db})
# Tests open the seed through the app library: build it before anything that links it.
add_dependencies(solvane_app_core_objects solvane_seed_database)
