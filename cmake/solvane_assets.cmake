# Copies the whole assets/ tree to data/flutter_assets/assets beside app.so (asset keys keep
# their "assets/" prefix, as the seed database key does), file by file, so the
# program and the tests find fonts, images, the seed database source and the other assets
# laid out as installed. A new file under assets/ is picked up at the next build.
file(GLOB_RECURSE solvane_asset_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/assets
     ${CMAKE_SOURCE_DIR}/assets/*)
set(solvane_asset_outputs "")
foreach(rel ${solvane_asset_files})
  set(src ${CMAKE_SOURCE_DIR}/assets/${rel})
  set(dst ${SOLVANE_DATA_DIR}/flutter_assets/assets/${rel})
  add_custom_command(OUTPUT ${dst} COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${dst}
                     DEPENDS ${src} VERBATIM)
  list(APPEND solvane_asset_outputs ${dst})
endforeach()
add_custom_target(solvane_assets ALL DEPENDS ${solvane_asset_outputs})

# The text table is compiled into the application code from its checked-in data file.
solvane_embed_text(solvane_text_table_cpp INPUT ${CMAKE_SOURCE_DIR}/assets/text/text_table.tsv SYMBOL kTextTableTsv NAME text_table_data)
target_sources(solvane_app_core_objects PRIVATE ${solvane_text_table_cpp})

# The ordinary Arabic words the masker tells apart from names behind a clitic, compiled in the
# same way.
solvane_embed_text(solvane_common_words_cpp INPUT ${CMAKE_SOURCE_DIR}/assets/text/arabic_common_words.txt SYMBOL kArabicCommonWords NAME arabic_common_words_data)
target_sources(solvane_app_core_objects PRIVATE ${solvane_common_words_cpp})

# The set expressions of everyday Arabic that hold a word which is also a name, and the titles
# before family names, compiled in the same way.
solvane_embed_text(solvane_set_expressions_cpp INPUT ${CMAKE_SOURCE_DIR}/assets/text/arabic_set_expressions.txt SYMBOL kArabicSetExpressions NAME arabic_set_expressions_data)
target_sources(solvane_app_core_objects PRIVATE ${solvane_set_expressions_cpp})

# The public mail providers (public_mail_domains.txt, generated from a registry package by
# scripts/update-public-mail-domains), compiled in the same way: onboarding tells a person with
# such an address at once that no company can be set up for it.
solvane_embed_text(solvane_public_mail_domains_app_cpp INPUT ${CMAKE_SOURCE_DIR}/public_mail_domains.txt SYMBOL kPublicMailDomainsText NAME public_mail_domains_app)
target_sources(solvane_app_core_objects PRIVATE ${solvane_public_mail_domains_app_cpp})
