# The reader inside TavikPack's base image and its data, for the kit and for
# the fuzz configuration (which builds no kit):
#
#   READER_BASE_IMAGE  the base image, the reader program built from C
#   READER_FONT_FILE   its font, which the kit packs as \.shell\font.fnt
#
# The fonts and the table of code page 936 are made at build time from
# Debian's bitmap fonts (xfonts-base, xfonts-wqy) and glibc's iconv: a Latin
# font built into the base image, and the whole font as a file.
find_package(Freetype REQUIRED)
find_file(READER_NARROW_FONT 6x13.pcf.gz PATHS /usr/share/fonts/X11/misc NO_DEFAULT_PATH REQUIRED)
find_file(READER_WIDE_FONT wenquanyi_9pt.pcf PATHS /usr/share/fonts/X11/misc NO_DEFAULT_PATH REQUIRED)
set(reader_src ${CMAKE_CURRENT_LIST_DIR})
add_executable(make_reader_font ${reader_src}/reader_data/make_reader_font.cpp)
target_include_directories(make_reader_font PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(make_reader_font PRIVATE Freetype::Freetype)
add_executable(make_gbk_table ${reader_src}/reader_data/make_gbk_table.cpp)

set(reader_data ${CMAKE_BINARY_DIR}/pack/reader_data)
set(READER_FONT_FILE ${reader_data}/font.fnt CACHE INTERNAL "The reader's font file")
add_custom_command(
  OUTPUT ${reader_data}/builtin_font.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${reader_data}
  COMMAND make_reader_font builtin ${READER_NARROW_FONT} ${READER_WIDE_FONT} ${reader_data}/builtin_font.c
  DEPENDS make_reader_font ${READER_NARROW_FONT} ${READER_WIDE_FONT}
  COMMENT "reader: built-in font" VERBATIM)
add_custom_command(
  OUTPUT ${reader_data}/gbk_table.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${reader_data}
  COMMAND make_gbk_table ${reader_data}/gbk_table.c
  DEPENDS make_gbk_table
  COMMENT "reader: code page 936 table" VERBATIM)
add_custom_command(
  OUTPUT ${READER_FONT_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${reader_data}
  COMMAND make_reader_font full ${READER_NARROW_FONT} ${READER_WIDE_FONT} ${READER_FONT_FILE}
  DEPENDS make_reader_font ${READER_NARROW_FONT} ${READER_WIDE_FONT}
  COMMENT "reader: font.fnt" VERBATIM)
add_custom_target(reader_font ALL DEPENDS ${READER_FONT_FILE})

set(base_dir ${reader_src}/base)
add_gba_cart(tavikpack_base NO_CRT0
  SOURCES ${base_dir}/crt0.s ${base_dir}/reader.c ${reader_data}/builtin_font.c ${reader_data}/gbk_table.c
  LINKER_SCRIPT ${base_dir}/reader.ld
  C_FLAGS -Os -fno-tree-loop-distribute-patterns -I${base_dir}
  DEPENDS ${base_dir}/reader.h ${base_dir}/font_format.h
  OUTPUT_DIR ${CMAKE_BINARY_DIR}/pack)
set(READER_BASE_IMAGE ${CMAKE_BINARY_DIR}/pack/tavikpack_base.gba CACHE INTERNAL "The reader's base image")
