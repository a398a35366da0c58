# kv_add_game(<target> MANIFEST <manifest.json> CODE_HEADER <header> CODE_LIST <macro>
#             [ASSET_HEADER <file name>] [USERS <targets>...] [DEPENDS <files>...])
#
# The data file of an application, written by the build beside <target>:
#  1. a small program made from CODE_HEADER (the header defining the
#     application's code list, the X-macro CODE_LIST given to
#     KVL_APPLICATION) writes the link table <target>_link_table.txt: the
#     same list, one "<kind> <code name>" a line (runtime/kvl/link_table.h);
#  2. kvpack --link-table <table> --header <asset header> MANIFEST game.ios
#     binds every event and script of the manifest by name, refusing every
#     problem, and writes game.ios and the asset header (ASSET_HEADER,
#     default <target>_assets.h: the asset numbers by name, assets::room::...),
#     the header rewritten only when it changes;
#  3. <target> and the USERS targets see the asset header (#include
#     "<ASSET_HEADER>") and are built after it; game.ios is built with <target>.
# DEPENDS: further files kvpack reads (fragments, pictures, fonts, shaders).
function(kv_add_game target)
  cmake_parse_arguments(GAME "" "MANIFEST;CODE_HEADER;CODE_LIST;ASSET_HEADER" "USERS;DEPENDS" ${ARGN})
  foreach(required MANIFEST CODE_HEADER CODE_LIST)
    if(NOT GAME_${required})
      message(FATAL_ERROR "kv_add_game(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT GAME_ASSET_HEADER)
    set(GAME_ASSET_HEADER ${target}_assets.h)
  endif()
  get_filename_component(manifest ${GAME_MANIFEST} ABSOLUTE)
  get_filename_component(code_header ${GAME_CODE_HEADER} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(include_dir ${out}/${target}_include)

  # 1. The link table, from the application's own code list.
  set(writer ${target}_link_table)
  file(CONFIGURE OUTPUT ${out}/${writer}.cpp CONTENT
"// Written by kv_add_game: the link table of ${target}'s code list.
#include \"runtime/kvl/link_table.h\"
#include \"${code_header}\"
int main(int argc, char** argv) { return kvl::WriteLinkTable(argc, argv, KVL_LINK_TABLE(${GAME_CODE_LIST})); }
")
  add_executable(${writer} ${out}/${writer}.cpp)
  target_include_directories(${writer} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${writer} PRIVATE ${KV_WARNINGS})
  set(table ${out}/${target}_link_table.txt)
  add_custom_command(
    OUTPUT ${table}
    COMMAND ${writer} ${table}
    DEPENDS ${writer}
    COMMENT "Writing ${target}'s link table")

  # 2. The data file and the asset header.
  set(header ${include_dir}/${GAME_ASSET_HEADER})
  add_custom_command(
    OUTPUT ${out}/game.ios
    BYPRODUCTS ${header}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${include_dir}
    COMMAND kvpack --link-table ${table} --header ${header} ${manifest} ${out}/game.ios
    DEPENDS kvpack ${manifest} ${table} ${GAME_DEPENDS}
    COMMENT "Writing ${target}'s game.ios and ${GAME_ASSET_HEADER}")
  add_custom_target(${target}_game ALL DEPENDS ${out}/game.ios)

  # 3. Who sees the header and waits for it.
  foreach(user ${target} ${GAME_USERS})
    add_dependencies(${user} ${target}_game)
    target_include_directories(${user} PUBLIC ${include_dir})
  endforeach()
endfunction()
