# The text layers of the map: link names and road names, link places,
# link references, the place table and the auxiliary section, guidance
# information, the TMC tables, and the text fields of the warning lines.
# Each target edits one of its sections of a small card written by the
# card builder (map_texts_inputs.h) and asks what the program asks.
add_library(nav_fuzz_map_texts STATIC map_texts_inputs.cpp)
target_include_directories(nav_fuzz_map_texts PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nav_fuzz_map_texts PUBLIC nav::mapdb nav::cardbuilder nav::search nav_sanitize
                      PRIVATE nav_warnings)

nav_add_fuzzer(fuzz_link_names SOURCES fuzz_link_names.cpp DEPS nav_fuzz_map_texts)
nav_add_fuzzer(fuzz_link_places SOURCES fuzz_link_places.cpp DEPS nav_fuzz_map_texts)
nav_add_fuzzer(fuzz_guidance_info SOURCES fuzz_guidance_info.cpp DEPS nav_fuzz_map_texts)
nav_add_fuzzer(fuzz_tmc_tables SOURCES fuzz_tmc_tables.cpp DEPS nav_fuzz_map_texts)
nav_add_fuzzer(fuzz_text_fields SOURCES fuzz_text_fields.cpp DEPS nav::mapdb)

add_executable(fuzz_seeds_map_texts map_texts_seeds.cpp)
target_link_libraries(fuzz_seeds_map_texts PRIVATE nav_fuzz_inputs nav_fuzz_map_texts nav_warnings nav_sanitize)
add_dependencies(nav_fuzzers fuzz_seeds_map_texts)
