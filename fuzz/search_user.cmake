# The search tables (character table, name table, postcode table, area
# table), the stored route lists and last route, and the point-of-interest
# sets.
add_library(nav_fuzz_search_user STATIC search_user_inputs.cpp)
target_include_directories(nav_fuzz_search_user PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nav_fuzz_search_user PUBLIC nav_fuzz_inputs nav::search nav_sanitize PRIVATE nav_warnings)

nav_add_fuzzer(fuzz_code_page SOURCES fuzz_code_page.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_name_table SOURCES fuzz_name_table.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_postcode_table SOURCES fuzz_postcode_table.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_area_table SOURCES fuzz_area_table.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_category_index SOURCES fuzz_category_index.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_feature_tile_set SOURCES fuzz_feature_tile_set.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_name_index SOURCES fuzz_name_index.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_feature_table SOURCES fuzz_feature_table.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_street_table SOURCES fuzz_street_table.cpp DEPS nav_fuzz_search_user)
nav_add_fuzzer(fuzz_plan_lists SOURCES fuzz_plan_lists.cpp DEPS nav_fuzz_search_user nav::routing nav::userdata)
nav_add_fuzzer(fuzz_last_route SOURCES fuzz_last_route.cpp DEPS nav::routing nav::userdata)
nav_add_fuzzer(fuzz_poi_sets SOURCES fuzz_poi_sets.cpp DEPS nav_fuzz_search_user nav::mapdb)
nav_add_fuzzer(fuzz_poi_files SOURCES fuzz_poi_files.cpp DEPS nav_fuzz_search_user nav::mapdb)

# Writes the seed inputs of these targets (a plain program).
add_executable(fuzz_seeds_search_user search_user_seeds.cpp)
target_link_libraries(fuzz_seeds_search_user PRIVATE nav_fuzz_inputs nav_fuzz_search_user nav::routing nav::screens_map
                      nav::userdata nav_warnings nav_sanitize)
add_dependencies(nav_fuzzers fuzz_seeds_search_user)
