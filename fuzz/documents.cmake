# The text documents and messages from outside: the XML readers, the
# junction-view templates (read and composed), the external client's
# requests and the .inf companions of the data files.
add_library(nav_fuzz_documents STATIC documents_inputs.cpp)
target_include_directories(nav_fuzz_documents PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nav_fuzz_documents PUBLIC nav::platform nav_sanitize PRIVATE nav_warnings)

nav_add_fuzzer(fuzz_xml_tree SOURCES fuzz_xml_tree.cpp DEPS nav_fuzz_documents nav::text)
nav_add_fuzzer(fuzz_xml_doc SOURCES fuzz_xml_doc.cpp DEPS nav_fuzz_documents nav_fuzz_inputs nav::text)
nav_add_fuzzer(fuzz_junction_templates SOURCES fuzz_junction_templates.cpp
               DEPS nav_fuzz_documents nav::screens_map nav::osmcard)
nav_add_fuzzer(fuzz_client_messages SOURCES fuzz_client_messages.cpp DEPS nav_fuzz_inputs nav::shell)
nav_add_fuzzer(fuzz_inf_file SOURCES fuzz_inf_file.cpp DEPS nav_fuzz_documents nav::core)

add_executable(fuzz_seeds_documents documents_seeds.cpp)
target_link_libraries(fuzz_seeds_documents PRIVATE nav_fuzz_inputs nav::osmcard nav::shell nav_warnings nav_sanitize)
add_dependencies(nav_fuzzers fuzz_seeds_documents)
