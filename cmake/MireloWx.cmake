# wxWidgets 3.2 (GTK 3) as one interface target, mirelo_wx, for every wx
# program and test. Its headers count as system headers, so our warning flags
# do not apply to them.
include_guard(GLOBAL)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(mirelo_wx INTERFACE)
target_include_directories(mirelo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(mirelo_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(mirelo_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(mirelo_wx INTERFACE ${wxWidgets_LIBRARIES})
