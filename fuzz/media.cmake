# The readers of sounds and pictures: the voice archive with its Speex
# frames, the image archive's sets drawn onto a surface, BMP, JPEG and the
# junction view's PNG pictures.
add_library(nav_fuzz_media_inputs STATIC media_inputs.cpp)
target_include_directories(nav_fuzz_media_inputs PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nav_fuzz_media_inputs PUBLIC nav::ui nav::core nav_sanitize PRIVATE nav_warnings)

nav_add_fuzzer(fuzz_voice_archive SOURCES fuzz_voice_archive.cpp DEPS nav::sound nav_fuzz_media_inputs)
nav_add_fuzzer(fuzz_bitmap_archive SOURCES fuzz_bitmap_archive.cpp DEPS nav::ui nav_fuzz_media_inputs)
nav_add_fuzzer(fuzz_bmp_image SOURCES fuzz_bmp_image.cpp DEPS nav::core nav_fuzz_media_inputs)
nav_add_fuzzer(fuzz_jpeg_decoder SOURCES fuzz_jpeg_decoder.cpp DEPS nav::ui nav_fuzz_media_inputs)
nav_add_fuzzer(fuzz_junction_png SOURCES fuzz_junction_png.cpp DEPS nav::screens_map nav_fuzz_media_inputs)

# Seeds from the card builder's writers of these formats, and from libpng
# and libjpeg for the forms it does not write.
add_executable(fuzz_seeds_media fuzz_seeds_media.cpp)
target_link_libraries(fuzz_seeds_media PRIVATE nav_fuzz_inputs nav::cardbuilder nav::voicearc PNG::PNG JPEG::JPEG nav_warnings
                      nav_sanitize)
add_dependencies(nav_fuzzers fuzz_seeds_media)
